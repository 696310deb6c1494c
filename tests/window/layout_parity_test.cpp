// The two shells lay their windows out from two files: the Qt shell from resources/*.ui, the
// Win32 shell from the dialog templates of resources/cardwedge.rc. This check holds them to one
// layout: every control in the same place with the same text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "help_window_qt.h"
#include "main_window_qt.h"
#include "recording_desktop.h"
#include "recording_serial_control.h"
#include "temp_dir.h"
#include "virtual_clock.h"

namespace cardwedge {
namespace {

// One control of a dialog template: its text (escapes resolved) and its place.
struct TemplateControl {
  std::string text;
  // The four numbers as the script writes them, with no conversion of units: ExpectSameLayout
  // compares them directly with the widget's geometry, which is relative to its parent.
  QRect place;
};

// Quotes stay in the fields, for Unquote to strip. The statement `"a, b", IDC_X, 7` gives three
// fields: `"a, b"`, `IDC_X` and `7`. An empty statement still gives one empty field.
std::vector<std::string> SplitOutsideQuotes(const std::string& statement) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (char c : statement) {
    // A doubled quote inside a text flips the state twice, so a comma after it still counts as
    // quoted.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  for (std::string& field : fields) {
    const auto first = field.find_first_not_of(" \t");
    const auto last = field.find_last_not_of(" \t");
    // A blank field has no first character to keep; passing npos to substr would throw.
    field = first == std::string::npos ? "" : field.substr(first, last - first + 1);
  }
  return fields;
}

// "a ""b""\r\nc" as the resource compiler reads it: a "b"<newline>c.
std::string Unquote(const std::string& field) {
  std::string text;
  // Runs between the outer quotes. The bound is written as i + 1 < size because size() - 1 would
  // wrap round on an empty field.
  for (std::size_t i = 1; i + 1 < field.size(); ++i) {
    if (field[i] == '"' && field[i + 1] == '"') {
      text += '"';
      ++i;
    } else if (field.compare(i, 4, "\\r\\n") == 0) {
      // Four characters of the script become one newline, the form in which toPlainText separates
      // lines. The loop's own ++i skips the fourth.
      text += '\n';
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// The controls of one dialog template by identifier. Statements may run over several lines;
// each begins with its control keyword.
std::map<std::string, TemplateControl> ReadTemplate(const std::string& dialog) {
  // If the script cannot be opened or lacks the dialog, the reads below fail at once, the map
  // stays empty and the count check in ExpectSameLayout fails.
  std::ifstream script(CARDWEDGE_RESOURCE_SCRIPT);
  std::string line;
  while (std::getline(script, line) && line.rfind(dialog + " DIALOGEX", 0) != 0) {
  }
  std::vector<std::string> statements;
  // BEGIN and END are matched as whole lines, so neither may be indented or followed by a blank.
  while (std::getline(script, line) && line != "BEGIN") {
  }
  while (std::getline(script, line) && line != "END") {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "CONTROL" || keyword == "PUSHBUTTON" || keyword == "DEFPUSHBUTTON" ||
        keyword == "COMBOBOX") {
      statements.push_back(line);
    } else if (!statements.empty()) {
      // A line with any other first word continues the statement before it. A new kind of control
      // therefore needs its keyword in the list above, or its line is glued to its neighbour.
      statements.back() += line;
    }
  }
  std::map<std::string, TemplateControl> controls;
  for (const std::string& statement : statements) {
    std::istringstream words(statement);
    std::string keyword;
    words >> keyword;
    std::vector<std::string> fields =
        SplitOutsideQuotes(statement.substr(statement.find(keyword) + keyword.size()));
    // CONTROL text, id, class, style, x, y, w, h; PUSHBUTTON text, id, x, y, w, h[, style];
    // COMBOBOX id, x, y, w, h[, style].
    std::size_t placeAt = keyword == "CONTROL" ? fields.size() - 4 : keyword == "COMBOBOX" ? 1 : 2;
    const std::string id = keyword == "COMBOBOX" ? fields[0] : fields[1];
    const std::string text = keyword == "COMBOBOX" ? "" : Unquote(fields[0]);
    // The place of a CONTROL is counted from the end: with 8 fields it starts at 8 - 4 = 4, so
    // nothing may follow the height. A repeated identifier overwrites the earlier entry, which
    // lowers the count compared later.
    controls[id] = {text, QRect(std::stoi(fields[placeAt]), std::stoi(fields[placeAt + 1]),
                                std::stoi(fields[placeAt + 2]), std::stoi(fields[placeAt + 3]))};
  }
  return controls;
}

QString TextOf(QWidget* control) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return memo->toPlainText();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  return {};
}

void ExpectSameLayout(const std::map<std::string, TemplateControl>& controls,
                      const std::vector<std::pair<std::string, QWidget*>>& qtControls) {
  EXPECT_EQ(controls.size(), qtControls.size()) << "a control is missing from one of the shells";
  for (const auto& [id, widget] : qtControls) {
    SCOPED_TRACE(id);
    const auto found = controls.find(id);
    // Leaves this function at the first unknown identifier, since the lines below dereference the
    // iterator.
    ASSERT_NE(found, controls.end());
    EXPECT_EQ(widget->geometry(), found->second.place);
    // ReadTemplate gives a combo box no text, so there is nothing to compare. A label without text
    // in Qt is held to its place only, whatever text the template has.
    if (!qobject_cast<QComboBox*>(widget) &&
        !(qobject_cast<QLabel*>(widget) && TextOf(widget).isEmpty())) {
      EXPECT_EQ(TextOf(widget).toStdString(), found->second.text);
    }
  }
}

TEST(LayoutParity, MainWindow_QtLayoutAndDialogTemplateAgree) {
  testing::TempDir dir;
  testing::EventLog log;
  testing::VirtualClock clock{log};
  testing::RecordingSerialControl serial{log,
                                         [](const testing::Bytes&) { return testing::Bytes{}; }};
  testing::RecordingDesktop desktop;
  // Declared last and so destroyed first, before the objects it is linked to. It is not shown: the
  // check reads the state left by construction.
  MainWindowQt window(MainWindowLinks{serial, clock, desktop, dir.Path()});
  Ui::MainWindowForm& ui = window.Controls();
  ExpectSameLayout(ReadTemplate("IDD_MAIN_WINDOW"), {{"IDC_DETECT_BUTTON", ui.detectButton},
                                                     {"IDC_SAVE_PORT_BUTTON", ui.savePortButton},
                                                     {"IDC_PORT_BOX", ui.portBox},
                                                     {"IDC_START_STOP_BUTTON", ui.startStopButton},
                                                     {"IDC_HELP_BUTTON", ui.helpButton},
                                                     {"IDC_LOGO", ui.logo},
                                                     {"IDC_HIDE_BUTTON", ui.hideButton},
                                                     {"IDC_EXIT_BUTTON", ui.exitButton},
                                                     {"IDC_STATUS_LINE", ui.statusLine}});
}

TEST(LayoutParity, HelpWindow_QtLayoutAndDialogTemplateAgreeTextsIncluded) {
  HelpWindowQt help;
  Ui::HelpWindowForm& ui = help.Controls();
  // The splitters count as controls too: each needs its own identifier in the template.
  ExpectSameLayout(ReadTemplate("IDD_HELP_WINDOW"),
                   {{"IDC_INSTRUCTIONS_MEMO", ui.instructionsMemo},
                    {"IDC_INSTRUCTIONS_SPLITTER", ui.instructionsSplitter},
                    {"IDC_NOTES_MEMO", ui.notesMemo},
                    {"IDC_NOTES_SPLITTER", ui.notesSplitter},
                    {"IDC_PROMOTION_MEMO", ui.promotionMemo},
                    {"IDC_PROMOTION_SPLITTER", ui.promotionSplitter},
                    {"IDC_MAKER_MEMO", ui.makerMemo},
                    {"IDC_HELP_OK", ui.okButton}});
}

}  // namespace
}  // namespace cardwedge
