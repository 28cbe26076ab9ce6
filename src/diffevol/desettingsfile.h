// desettingsfile.h - the controls of the differential-evolution window as plain data, the
// strategy presets that fill them, and the settings file (eleven control values one a line,
// then a name line and a values line for every row of the parameter grid).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/boxnumbers.h"

namespace diffevol {

// The control texts and states of the window.
struct DEControls {
    std::string err = "0.01";
    std::string maxIterations = "50";
    std::string lambda = "0.8";
    bool accelerated = false;
    std::string cr = "0.9";
    std::string f = "0.8";
    bool normalInit = true;
    std::string sd = "1.0";
    std::string np = "10";
    bool automatch = false;
    bool nls = false;
    int slider = 40;
    // The seed of the random draws: empty, a new seed from the clock for every run; a whole
    // number, the run that the Log Book names with that seed, repeated exactly.
    std::string seed;
};

// The number boxes of the window, each a control's text read whole by the rule of its line of the
// settings file (parseSettings reads those lines by the same kinds): ERR, Lambda, CR, F and SD a
// number of a Single's range, Max Iteration a whole number a run's counter holds, NP the
// population a run can hold.
extern const core::NumberBox kErrBox, kMaxIterationBox, kLambdaBox, kCrBox, kFBox, kSdBox, kNpBox;

// The seed a Seed text gives: nullopt for an empty text (from the clock); false in `ok` when the
// text is not a whole number from 0 to 4294967295.
std::optional<std::uint32_t> seedOf(const std::string& text, bool& ok);

// The twelve entries of the strategy list.
extern const std::array<const char*, 12> kStrategies;

// Result of applying an entry: the message to show (title "Can't start running yet"), and
// whether the slider moved (the grid is then rebuilt).
struct PresetResult {
    std::string message;
    bool sliderMoved = false;
};
// Applies strategy entry `index` (any other index: the "Incorrect selection" message).
PresetResult applyStrategy(DEControls& c, int index);
// True for the entries that make the next run a re-run.
inline bool isRerunEntry(int index) { return index > 5; }

// One row of the parameter grid: its name and the texts of columns 1 to 4.
struct DEGridRow {
    std::string name;
    std::array<std::string, 4> cells;
};

// The form of a values line: the texts of columns 1 to 4 of the row.
inline constexpr const char* kValuesLineForm = "[Initial] [Lower] [Upper] [Fitted]";
// The word a values line holds for an empty cell of the grid.
inline constexpr const char* kEmptyCell = "--";

// The file text of the controls and the grid rows; "" and `error` when it cannot be formed
// (no free parameter: NP per free parameter has no value).
std::string settingsText(const DEControls& c, int nfitpar, const std::vector<DEGridRow>& rows, std::string* error);

// The settings file's seed line, after the eleven control lines: "Seed = " and the Seed text
// (nothing after it for a seed from the clock). Files without it load as before.
inline constexpr const char* kSeedLine = "Seed =";

// A parsed settings file.
struct DESettingsFile {
    DEControls controls;        // lines 1 to 11 (np already multiplied by nfitpar)
    std::vector<DEGridRow> rows;  // name and up to four values of each row pair
};
// The most a settings file may hold: eleven control lines and two lines for each free
// parameter of any fit take a few kilobytes.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;  // 1 MB
// Reads the settings file at `path` into `text`; false and `error` (naming the file, and the
// bound for a file beyond it, which is refused before it is read) when it cannot.
bool readSettingsFile(const std::string& path, std::string& text, std::string& error);

// Parses the whole text; every value of a control line and every word of a values line is one
// number, whole (core::readNumberField; Max Iteration a whole number), or the file is refused:
// nullopt and `error` naming the bad or missing line and the word.
std::optional<DESettingsFile> parseSettings(const std::string& text, int nfitpar, std::string* error);

// Writes the rows read into the grid rows of the same name (columns 1 upward); returns the
// names of rows that matched no grid row.
std::vector<std::string> fillMatchingRows(std::vector<DEGridRow>& grid, const std::vector<DEGridRow>& read);

}  // namespace diffevol
