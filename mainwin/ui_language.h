// The language of the user interface: the user's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) through
// gettext, with the English texts as the source; untranslated, every text stands as written here.
#pragma once

#include <libintl.h>

// Marks a text for translation where it stands in a table; it is translated where it is used.
#define N_(text) text

// Makes the user's language the one gettext translates into, from Ravlet's catalogs: those
// beside the program (a build tree's), else the installed ones.
void use_desktop_language();
