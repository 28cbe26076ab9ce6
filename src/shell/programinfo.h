// programinfo.h - what the windows read of the program around them: the program's folder, the
// spreadsheet switches the start-up's probe sets, and the banner line of the Log Book.
#pragma once

#include <QString>

#include "core/arrays.h"

namespace shell {

// -1 when a spreadsheet program can be driven (set once by checkExcel), else 0.
inline Int16 excelAvailable = 0;
// 0 none, 1 a spreadsheet program driven through automation.
inline Int16 spreadsheetApp = 0;

// The banner line: "Tessalin Log Book started on " date " at " time.
QString bannerLine(const QString& lead = "Tessalin Log Book started on ");
// Date and time texts of the banner (the system's short date and long time formats).
QString bannerDate();
QString bannerTime();

// The program folder (where the program, RME/, ruv/ and help/ live).
QString programFolder();

}  // namespace shell
