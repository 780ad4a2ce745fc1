#pragma once

// Small interfaces over the desktop services that the app asks for, each with its Linux
// implementation beside it and a test double in tests/support/.
namespace quellix::platform {
}
