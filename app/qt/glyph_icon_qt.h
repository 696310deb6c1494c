#pragma once

#include <QIcon>
#include <QString>

namespace cardwedge {

// A bitmap button's glyph file holds two square glyphs side by side, the one drawn while the
// button is enabled and the one drawn while it is disabled, on an olive background that is
// transparent.
QIcon GlyphIcon(const QString& resource);

}  // namespace cardwedge
