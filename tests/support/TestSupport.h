#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace TestSupport
{
bool WriteFile(const QString& path, const QByteArray& content);
QByteArray ReadFile(const QString& path);
// size bytes of a fixed pseudo-random sequence (a firmware image, say).
QByteArray RandomBytes(int size, unsigned seed);
// Lower-case hex of the bytes' SHA-256, as the fake devices report what they received.
std::string Sha256Hex(const QByteArray& bytes);
// Reads a file descriptor (a child process's pipe) to its end, then closes it.
QByteArray ReadToEnd(int fd);

// A language file whose text n reads "T<n>" (or "<prefix><n>").
QByteArray NumberedLanguageFile(int count, const QString& prefix = QStringLiteral("T"));

// The config.xml shipped next to the program (it declares every shipped
// language file), set to a customer code and a saved language (-1: none).
QByteArray ShippedConfig(int company, int cursel = -1);
// The position of a language file among those the shipped config.xml
// declares (its saved-language value), or -1.
int ShippedLanguageIndex(const QString& fileName);
// The texts of a language file shipped in the program's Language folder, in
// id order; empty when the file cannot be read.
QStringList ShippedTexts(const QString& fileName);

// A language file in the program's Language folder for the length of a test.
// Give it a name no other test uses: tests run in parallel.
class TemporaryLanguageFile
{
public:
    TemporaryLanguageFile(const QString& name, const QByteArray& content);
    ~TemporaryLanguageFile();
    QString Path() const { return m_path; }

private:
    QString m_path;
};

// A temporary APPDATA folder for the length of a test; the settings folder
// below it is named after the product title.
class TemporarySettings
{
public:
    TemporarySettings();
    ~TemporarySettings();

    QString SettingsFolder() const;
    QString ConfigPath() const;
    bool WriteConfig(const QByteArray& content) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// What a process that runs start-up tells whoever judges it: start-up's crash
// handler ends a crashed process with status 0, so the status alone says
// nothing. A line "step NAME" as each step finishes, then a last line
// "ended"; each goes out at once, so what a crash cuts short stays told.
class StepReport
{
public:
    // To an open descriptor (a pipe, standard output); it stays open.
    explicit StepReport(int fd);
    // Appended to the file at path.
    explicit StepReport(const QString& path);
    ~StepReport();
    StepReport(const StepReport&) = delete;
    StepReport& operator=(const StepReport&) = delete;

    void Step(const QByteArray& name) const;
    void Ended() const;

private:
    void Line(const QByteArray& line) const;

    int m_fd;
    bool m_owned;
};

// Empty when the report (other lines among its own are left aside) tells
// exactly steps, in that order, and then that the run ended; otherwise what is
// wrong, naming the last step reached in order and the one that did not finish.
QString CheckStepReport(const QByteArray& report, const QStringList& steps);

// Runs tests (a QtTest's qExec) in a child process, this program started
// again with the same arguments, and gives back the child's status once it
// has said it ended; 1 when it did not (a crash under start-up's handler,
// which ends the process with 0). For test programs that run start-up.
int RunTestsInChild(char* argv[], const std::function<int()>& tests);

// Runs the event loop until done() holds, looking every millisecond; false
// when timeoutMs passed first. The waiting thread keeps handling its events,
// as the program's GUI thread does, so a timer gap measured meanwhile is the
// program's and not a sleep of the wait's own.
bool WaitInEventLoop(const std::function<bool()>& done, int timeoutMs);

// An .xlsx workbook as tests/pages/read_xlsx.py reads it (Debian's python3 and
// python3-openpyxl); an empty object when it cannot.
QJsonObject ReadWorkbook(const QString& path);
} // namespace TestSupport
