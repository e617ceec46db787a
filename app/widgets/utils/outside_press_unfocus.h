#pragma once
// A page where a press anywhere outside a field takes the keyboard away from the field typed in
// (the search text stops taking keys), as a tap beside a field puts the keyboard away.
class QWidget;

// For as long as `page` lives: a mouse press on `page` or any part of it that is not a field (a
// text box, a drop-down) clears the focus of the text box holding it. Presses on fields, on other
// windows and on pop-ups over the page change nothing, nor does the focus of a button or card.
void unfocusOnOutsidePress(QWidget *page);
