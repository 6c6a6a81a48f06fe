// A window that takes typed text, for tests and benchmarks of typing: a plain text editor that
// keeps a copy of its text in a file.
//
// usage: text_receiver READY-FILE TEXT-FILE [DELAY-MS]
//
// Writes its window id to READY-FILE once the window is shown, and its whole text to TEXT-FILE,
// replaced atomically, shortly after each change. The editing keys that it sees (Escape,
// Backspace, Delete) it also names in TEXT-FILE.keys, one a line, before it acts on them. With
// DELAY-MS it sleeps that long in the handler of every key, as a slow program would.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

void save(const QString& path, const QByteArray& contents) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
    std::abort();
}

class Editor : public QPlainTextEdit {
 public:
  Editor(std::chrono::milliseconds delay, QString keysFile)
      : delay_(delay), keysFile_(std::move(keysFile)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    std::this_thread::sleep_for(delay_);
    const char* name = event->key() == Qt::Key_Escape      ? "Escape"
                       : event->key() == Qt::Key_Backspace ? "Backspace"
                       : event->key() == Qt::Key_Delete    ? "Delete"
                                                           : nullptr;
    if (name) {
      keys_ += QByteArray(name) + '\n';
      save(keysFile_, keys_);
    }
    QPlainTextEdit::keyPressEvent(event);
  }

 private:
  std::chrono::milliseconds delay_;
  QString keysFile_;
  QByteArray keys_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() < 3) return EXIT_FAILURE;
  const QString textFile = arguments[2];
  const std::chrono::milliseconds delay(arguments.size() > 3 ? arguments[3].toInt() : 0);

  Editor editor(delay, textFile + ".keys");
  editor.setWindowTitle("Text receiver");
  editor.resize(600, 400);

  QTimer saving;
  saving.setSingleShot(true);
  saving.setInterval(10);
  QObject::connect(&saving, &QTimer::timeout,
                   [&] { save(textFile, editor.toPlainText().toUtf8()); });
  QObject::connect(&editor, &QPlainTextEdit::textChanged, [&] { saving.start(); });
  save(textFile, {});

  editor.show();
  editor.activateWindow();
  save(arguments[1], QByteArray::number(static_cast<qulonglong>(editor.winId())));
  return application.exec();
}
