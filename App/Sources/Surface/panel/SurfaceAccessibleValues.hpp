#pragma once
// The text values of the views' items, given to assistive technologies. Qt
// Quick 6.4 keeps no text value for an element, so a view gives one as its
// item's `accessibleValue` property ("已选", a row's saved time, a dock
// icon's running state); the accessible element of such an item is Qt
// Quick's own, with its text of kind Value read from that property.
//
// install() puts the factory in place once; it must run before the first Qt
// Quick window is made, whose own factory would otherwise be asked first.
// GUI thread only.

namespace tessory::app::SurfaceAccessibleValues {

void install();

} // namespace tessory::app::SurfaceAccessibleValues
