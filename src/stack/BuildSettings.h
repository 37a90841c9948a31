// Values fixed when the program is built (CMake cache variables).
#pragma once

namespace tv {

// The maker's web address: the default of the four link keys of config.ini.
inline constexpr const char* kMakerUrl = TV_MAKER_URL;

}  // namespace tv
