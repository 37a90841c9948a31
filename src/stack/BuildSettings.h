// Values fixed when the program is built (CMake cache variables).
#pragma once

namespace tv {

// The maker's web address: the default of the four link keys of config.ini.
inline constexpr const char* kMakerUrl = TV_MAKER_URL;
// The product's flow chart page and the XAMPP project's page (not configurable).
inline constexpr const char* kFlowChartUrl = TV_FLOWCHART_URL;
inline constexpr const char* kXamppUrl = TV_XAMPP_URL;

}  // namespace tv
