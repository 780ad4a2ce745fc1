# Writes the source that records, in the executable, the on-demand module it was linked with:
# the module's size and SHA-256. Run after each link of the module; the source changes only
# when the module's bytes do.
#   cmake -DMODULE=<module file> -DOUTPUT=<source file> -P OnDemandBuild.cmake
file(SIZE ${MODULE} size)
file(SHA256 ${MODULE} digest)
file(WRITE ${OUTPUT}.new
"// Generated after the link of the on-demand module: the module this executable was built with.
#include \"app/OnDemandModuleBuild.h\"

quellix::OnDemandModule::Build quellix::onDemandModuleBuild()
{
    return {${size}, QByteArrayLiteral(\"${digest}\")};
}
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
