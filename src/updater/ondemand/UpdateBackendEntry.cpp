// The on-demand module's entry for the updater: the production update machinery.
#include "updater/ondemand/LinuxUpdateBackend.h"

extern "C" quellix::UpdateBackend *quellix_ondemand_makeUpdateBackend()
{
    return new quellix::LinuxUpdateBackend(quellix::LinuxUpdateBackend::Config::production());
}
