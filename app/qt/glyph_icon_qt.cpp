/*
 * Cuts a glyph file into a button's enabled and disabled pictures.
 */
#include "glyph_icon_qt.h"

#include <QBitmap>
#include <QImage>
#include <QPixmap>

namespace cardwedge {

QIcon GlyphIcon(const QString& resource) {
  static const QColor kTransparent(128, 128, 0);  // olive
  const QImage glyphs = QImage(resource).convertToFormat(QImage::Format_ARGB32);
  QIcon icon;
  // The height is the side of one glyph: a 32 by 16 file is cut at x 0 and 16. An unreadable file
  // gives an empty icon.
  const int side = glyphs.height();
  for (int half = 0; half < 2 && !glyphs.isNull(); ++half) {
    QPixmap pixmap = QPixmap::fromImage(glyphs.copy(side * half, 0, side, side));
    pixmap.setMask(pixmap.createMaskFromColor(kTransparent));
    icon.addPixmap(pixmap, half == 0 ? QIcon::Normal : QIcon::Disabled);
  }
  return icon;
}

}  // namespace cardwedge
