#pragma once
// "Сохранить в PDF" of the print preview: the file dialog starts in the
// folder the workbooks go to (the user's documents), never in the folder
// the program happens to run in, and the person is told where the file
// went (or that it could not be written).

#include "reports/banded.h"

class QWidget;

namespace reports {

// The name the dialog proposes: the report's title in the documents folder.
QString proposedPdfPath(const Layout &layout);

// Asks for the file (modal), writes the PDF and says where it went.
// Returns the path written, empty when cancelled or not written.
QString savePdfAsked(QWidget *parent, const Layout &layout, const Table &table);
// The same for a report laid out already (the preview's pages).
QString savePdfAsked(QWidget *parent, const Layout &layout, const Pages &pages);

} // namespace reports
