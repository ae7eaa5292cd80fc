#include "ui/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/Scene.h"

namespace {

// The character with the top of its flag pole, square, from the sky to the grass it stands in.
constexpr int kCropLeft = 170;
constexpr int kCropTop = 4;
constexpr int kCropSide = 196;

}  // namespace

QImage ProgramIconImage(int side) {
  static const QImage character = BuiltInScene().copy(kCropLeft, kCropTop, kCropSide, kCropSide);
  QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Rounded corners, as desktop icons have; the smallest sizes keep every pixel for the character.
  QPainterPath tile;
  const qreal radius = side >= 32 ? side / 8.0 : 0.0;
  tile.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
  painter.setClipPath(tile);
  painter.drawImage(QRect(0, 0, side, side),
                    character.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  painter.end();
  return icon;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int side : {16, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(ProgramIconImage(side)));
  return icon;
}
