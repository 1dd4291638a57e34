#pragma once
// The distributor logo of the about box, chosen by the distributor code the
// tester carries, compared after upper-casing. Each logo is named by its
// bitmap number; unknown and empty codes show the maker's own logo.

#include <string_view>

namespace veltra::about {

inline constexpr int kMakerLogo = 132;

int logoBitmapFor(std::string_view distributorCode);

}  // namespace veltra::about
