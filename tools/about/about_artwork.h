#pragma once
// The pictures of the about boxes, drawn in code: the distributor logos
// (380 x 420, by bitmap number), the certificate picture (450 x 616) and the
// program's mark for where no window icon is set. The tiled background is the
// dialogs' (dialogs/dialog_background.h).

#include <QImage>
#include <QPixmap>

namespace veltra::about {

inline constexpr int kLogoWidth = 380;
inline constexpr int kLogoHeight = 420;
inline constexpr int kCertificateWidth = 450;
inline constexpr int kCertificateHeight = 616;

// Unknown numbers give the maker's logo.
QImage distributorLogo(int bitmap);
QImage certificatePicture();
// The program's mark (a screen of channel bars), size x size.
QPixmap programMark(int size);

}  // namespace veltra::about
