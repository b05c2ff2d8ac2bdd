#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextFormat>

class QTextCursor;
class QTextDocument;

namespace teochew {

// A pane's document turns U+2029 (and the two characters it uses for frames, U+FDD0 and
// U+FDD1) into paragraph breaks whenever they are inserted. So that such a character pasted
// into a pane stays itself, it is kept in the document as a stand-in character whose format
// records the character it stands for.
inline constexpr int kStandsForProperty = QTextFormat::UserProperty + 1;

// Inserts `text` at the cursor: line feeds, carriage returns and CR LF become paragraph breaks;
// every other character, U+2028, U+2029, U+FDD0 and U+FDD1 included, is kept as itself.
void InsertPaneText(QTextCursor& cursor, const QString& text);

// The text of the document from `start` to `end` (positions; -1: the end of the document),
// with `paragraphBreak` between paragraphs and every other character as it was inserted.
QString PaneText(const QTextDocument& document, const QString& paragraphBreak, int start = 0,
                 int end = -1);

// Replaces everything in the pane with `text` (line feeds become paragraph breaks).
void SetPaneText(QPlainTextEdit& pane, const QString& text);

// A text pane that pastes, drops and copies every character as itself (QPlainTextEdit's own
// copy turns U+2028 into a line feed and a no-break space into a space).
class PaneEdit : public QPlainTextEdit {
 public:
  explicit PaneEdit(QWidget* parent = nullptr);

 protected:
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace teochew
