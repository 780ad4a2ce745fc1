# Writes the dynamic list of the symbols the on-demand module takes from outside itself: the
# executable exports those it defines, and nothing else.
#   cmake -DNM=<nm> -DMODULE=<module file> -DOUTPUT=<list file> -P OnDemandExports.cmake
execute_process(COMMAND ${NM} -D --undefined-only --format=just-symbols ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not list the symbols ${MODULE} needs")
endif()
string(REGEX REPLACE "@[^\n]*" "" symbols "${symbols}")
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" "\";\n  \"" symbols "${symbols}")
file(WRITE ${OUTPUT}.new "{\n  \"${symbols}\";\n};\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
