#pragma once

// The program's main form (the console) and the windows shown over it. Every other window of the
// program that shows while the main form is on the screen (a form, a notice, a box, the help) is
// transient for the main form's window: the window manager keeps it above the main form until it
// is closed, also when the user clicks the main form, which takes the keyboard back without the
// window going behind it. A window that already belongs to another (a box of a form) stays that
// window's.

class QWidget;

namespace tarvo {

class Form;

// Names the main form (nullptr: none). The form is held weakly.
void setMainForm(Form* form);
Form* mainForm();

}  // namespace tarvo
