// What a screen reader is told of the program's scroll areas: the area with its viewport and both
// scroll-bar holders, in a list that keeps its length whether or not a bar shows. Main thread.
//
// Qt's own account lists only the bars that show, and when asked for a child past the end of that
// list it reads past the end. A screen reader that has counted the children of a page just before
// its bar hides, as happens when the page grows shorter, then crashes the program with its next
// question. Here a hidden bar stays in the list, marked as not showing, and a child past the end
// is none.
#pragma once

namespace zavo {

// Once the application exists: every QScrollArea made after this answers as above.
void useSteadyScrollAreaAccessibility();

}  // namespace zavo
