#pragma once
// The programs' icon: the character of the main window's built-in picture, cropped square with
// the top of its flag pole. The same drawing gives the desktop's icon files (packaging) and the
// icon both programs put on their windows, so the menu and the title bar show what the user meets.

#include <QIcon>
#include <QImage>

// The icon `side` pixels square, in ARGB with rounded corners from 32 pixels up.
QImage ProgramIconImage(int side);
// Every size a title bar, a task bar or a window switcher asks for.
QIcon ProgramIcon();
