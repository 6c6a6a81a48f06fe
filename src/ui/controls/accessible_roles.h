// What a screen reader is told of two kinds of the windows' own widgets that the toolkit has no
// role for: a card, which groups what it holds under one name, and a button that opens and closes
// a part of its window. Main thread.
#pragma once

class QAbstractButton;
class QWidget;

namespace zavo {

// From now on `widget` is heard as a group, with its accessible name.
void exposeAsGroup(QWidget& widget);

// `button` is heard as one that can be expanded, and as expanded or collapsed as `expanded` says;
// a change is announced. Its name, description and press are those of any button.
void setAccessibleExpanded(QAbstractButton& button, bool expanded);

}  // namespace zavo
