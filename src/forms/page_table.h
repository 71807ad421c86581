#pragma once
// The main window's pages, one row each: its Page value, its name (the translator's key and the
// object name), its caption, when its tab is shown and the function that builds it into its tab.
// A new page is one file in forms/ with its builder, and one row of this table.

#include "app/main_window_ui.h"

#include <span>

class QWidget;
class TMainForm;

// Builds the page's widgets into `page`, the tab's own widget.
using PageBuilder = void (*)(TMainForm &form, QWidget *page);

struct PageEntry {
    Page page;
    const char *name;
    const char16_t *caption;
    TabShown shown;
    PageBuilder build;
};

// In tab order: the row of page p is at index p.
std::span<const PageEntry> PageTable();
const PageEntry &PageEntryOf(Page page);
