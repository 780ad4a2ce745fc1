/*
 * Asks the on-demand module for its factory function by name and takes ownership of the poster it
 * makes.
 */
#include "base/JsonPoster.h"

#include "base/OnDemandModule.h"

namespace quellix {

std::unique_ptr<JsonPoster> JsonPoster::fromModule()
{
    using Make = JsonPoster *(*)();
    const auto make = OnDemandModule::entry<Make>("quellix_ondemand_makeJsonPoster");
    return std::unique_ptr<JsonPoster>(make ? make() : nullptr);
}

} // namespace quellix
