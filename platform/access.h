#pragma once
// Accessible names: every control of a screen can be reached through the
// accessibility tree (screen readers, UI automation, the test finders).
//
// applyAccessibleNames runs over a screen once, on its first show (TForm
// does it), and may be run again after controls are added:
//  * buttons, check boxes and radio buttons are named by their caption; the
//    name is not frozen, so a caption changed at run time ("Изменить" ->
//    "Выбрать") is what the tree reports (buttons without a caption get
//    their tool tip or designer name);
//  * boxes, lookups, date pickers and grids are named by the label whose
//    buddy they are ("Логин:" gives "Логин"), otherwise by their designer
//    (object) name;
//  * search boxes are named "Поиск" (markSearchBox);
//  * windows are named by their title.
// A name set explicitly (setAccessibleName) is left alone.

class QWidget;
class QLineEdit;
class QString;

namespace platform {

void applyAccessibleNames(QWidget *root);
void markSearchBox(QLineEdit *edit);
// A caption or label text as a name: without "&" accelerators, blanks and a
// trailing ":".
QString plainCaption(const QString &text);

} // namespace platform
