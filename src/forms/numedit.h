#pragma once

// TNumEdit: the single-line edit for numbers (the preview's page-number box). The key rules
// live in numeditlogic.h; this is the widget around them.

#include <QLineEdit>
#include <QLocale>
#include <functional>

namespace pi {

class TNumEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TNumEdit(QWidget* parent = nullptr);

  Qt::Alignment Alignment() const { return alignment_; }
  void setTextAlignment(Qt::Alignment alignment);
  int Decimals() const { return decimals_; }
  void setDecimals(int decimals);
  bool ShowSeparator() const { return showSeparator_; }
  void setShowSeparator(bool show);
  double MaxValue() const { return maxValue_; }
  void setMaxValue(double v) { maxValue_ = v; }
  // Whether the number may be negative ("-" typed or pasted); a page number may not.
  bool Signed() const { return signed_; }
  void setSigned(bool allowed);
  double Value() const;
  void setValue(double value);

  // Called instead of the beep when the focus leaves with a value out of range.
  std::function<void(TNumEdit&)> OnOutOfRange;
  // The events of the edit a form handles (OnEnter/OnExit/OnKeyDown of the desktop control).
  std::function<void()> OnEnter;
  std::function<void()> OnExit;
  std::function<void(int key, Qt::KeyboardModifiers modifiers, bool& handled)> OnKeyDown;

  // The locale of the separators (the workstation's by default).
  QLocale numberLocale() const { return locale_; }
  void setNumberLocale(const QLocale& locale);
  // What the control shows without the focus (number form with ShowSeparator).
  QString shownText() const;
  // Counts the beeps (tests listen to it; the sound goes to the system).
  int beeps() const { return beeps_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void beep();
  Qt::Alignment alignment_ = Qt::AlignRight;
  int decimals_ = 2;
  bool showSeparator_ = true;
  bool signed_ = true;
  double minValue_ = 0;
  double maxValue_ = 0;
  QLocale locale_;
  int beeps_ = 0;
  bool refocusing_ = false;  // taking back the focus a range check refused to give up
};

}  // namespace pi
