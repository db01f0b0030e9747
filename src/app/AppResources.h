#pragma once

#include <QIcon>
#include <QImage>

namespace velto {

// The editor's own icon, shared with its packaging, at the sizes the window system asks for.
QIcon ApplicationIcon();

// A 24-pixel picture of a button (icons/NAME.svg) for screens of any pixel ratio; disabledName
// names its greyed variant for a disabled button.
QIcon ButtonIcon(const QString& name, const QString& disabledName = {});

// The picture icons/NAME.svg as the build rendered it at SIZE pixels; a null image when the build
// did not render it at that size.
QImage RenderedPicture(const QString& name, int size);

} // namespace velto
