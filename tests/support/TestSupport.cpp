#include "TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{
bool WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray RandomBytes(int size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

std::string Sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray ReadToEnd(int fd)
{
    QByteArray content;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            content.append(buffer, static_cast<int>(got));
    }
    close(fd);
    return content;
}

QByteArray NumberedLanguageFile(int count, const QString& prefix)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings>\n";
    for (int i = 0; i < count; ++i)
        xml += "  <string>" + prefix.toUtf8() + QByteArray::number(i) + "</string>\n";
    return xml + "</strings>\n";
}

// The program's folder, also before the application object exists.
static QString ProgramDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

QByteArray ShippedConfig(int company, int cursel)
{
    QString xml = QString::fromUtf8(ReadFile(ProgramDir() + QStringLiteral("/config.xml")));
    xml.replace(QRegularExpression(QStringLiteral("<Company>[^<]*</Company>")),
        QStringLiteral("<Company>%1</Company>").arg(company));
    xml.replace(QRegularExpression(QStringLiteral("cursel=\"[^\"]*\"")), QStringLiteral("cursel=\"%1\"").arg(cursel));
    return xml.toUtf8();
}

int ShippedLanguageIndex(const QString& fileName)
{
    QXmlStreamReader reader(ReadFile(ProgramDir() + QStringLiteral("/config.xml")));
    int index = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.hasAttribute(QLatin1String("cursel")) || !attributes.hasAttribute(QLatin1String("name")))
            continue;
        if (attributes.value(QLatin1String("name")) == fileName)
            return index;
        ++index;
    }
    return -1;
}

QStringList ShippedTexts(const QString& fileName)
{
    QFile file(ProgramDir() + QStringLiteral("/Language/") + fileName);
    QStringList texts;
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("string"))
            texts << reader.readElementText();
    }
    return texts;
}

TemporaryLanguageFile::TemporaryLanguageFile(const QString& name, const QByteArray& content)
    : m_path(QCoreApplication::applicationDirPath() + QStringLiteral("/Language/") + name)
{
    WriteFile(m_path, content);
}

TemporaryLanguageFile::~TemporaryLanguageFile()
{
    QFile::remove(m_path);
}

TemporarySettings::TemporarySettings()
    : m_previous(qgetenv("APPDATA"))
    , m_hadPrevious(qEnvironmentVariableIsSet("APPDATA"))
{
    qputenv("APPDATA", m_dir.path().toUtf8());
}

TemporarySettings::~TemporarySettings()
{
    if (m_hadPrevious)
        qputenv("APPDATA", m_previous);
    else
        qunsetenv("APPDATA");
}

QString TemporarySettings::SettingsFolder() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral(DEVSCAN_PRODUCT_TITLE));
}

QString TemporarySettings::ConfigPath() const
{
    return QDir(SettingsFolder()).filePath(QStringLiteral("config.xml"));
}

bool TemporarySettings::WriteConfig(const QByteArray& content) const
{
    return WriteFile(ConfigPath(), content);
}

StepReport::StepReport(int fd)
    : m_fd(fd)
    , m_owned(false)
{
}

StepReport::StepReport(const QString& path)
    : m_fd(open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644))
    , m_owned(true)
{
}

StepReport::~StepReport()
{
    if (m_owned && m_fd >= 0)
        close(m_fd);
}

void StepReport::Step(const QByteArray& name) const
{
    Line("step " + name);
}

void StepReport::Ended() const
{
    Line("ended");
}

void StepReport::Line(const QByteArray& line) const
{
    // What the process printed before goes first when the report shares its output.
    if (m_fd == STDOUT_FILENO)
        std::fflush(stdout);
    const QByteArray text = line + '\n';
    const char* data = text.constData();
    size_t left = static_cast<size_t>(text.size());
    while (left > 0 && m_fd >= 0) {
        const ssize_t wrote = write(m_fd, data, left);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        data += wrote;
        left -= static_cast<size_t>(wrote);
    }
}

QString CheckStepReport(const QByteArray& report, const QStringList& steps)
{
    QStringList finished;
    bool ended = false;
    for (const QByteArray& line : report.split('\n')) {
        if (line.startsWith("step ")) {
            finished << QString::fromUtf8(line.mid(5));
            ended = false;
        } else if (line == "ended") {
            ended = true;
        }
    }
    QStringList problems;
    if (finished != steps) {
        int inOrder = 0;
        while (inOrder < steps.size() && inOrder < finished.size() && finished.at(inOrder) == steps.at(inOrder))
            ++inOrder;
        problems << (inOrder == 0 ? QStringLiteral("no step finished")
                                  : QStringLiteral("the last step reached was \"%1\" (%2 of %3)")
                                        .arg(steps.at(inOrder - 1))
                                        .arg(inOrder)
                                        .arg(steps.size()));
        if (inOrder < steps.size())
            problems << QStringLiteral("\"%1\" did not finish").arg(steps.at(inOrder));
        if (inOrder < finished.size())
            problems << QStringLiteral("then came: %1").arg(finished.mid(inOrder).join(QStringLiteral(", ")));
    }
    if (!ended)
        problems << QStringLiteral("no last line saying the run ended");
    return problems.join(QStringLiteral("; "));
}

int RunTestsInChild(char* argv[], const std::function<int()>& tests)
{
    static const char kVariable[] = "DEVSCAN_TESTS_REPORT_FD";
    if (qEnvironmentVariableIsSet(kVariable)) {
        const int fd = qEnvironmentVariableIntValue(kVariable);
        qunsetenv(kVariable);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        const int status = tests();
        StepReport(fd).Ended();
        return status;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        // A fresh process image, this program's: thread checkers refuse threads after a fork.
        close(fds[0]);
        setenv(kVariable, QByteArray::number(fds[1]).constData(), 1);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // The report is a line or two: the pipe holds it whole, and a process the
    // tests left behind may still hold its end open.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    const QByteArray report = ReadToEnd(fds[0]);
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "FAIL!  : the tests' process was killed by signal %d\n", WTERMSIG(status));
        return 1;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    const QString problem = CheckStepReport(report, {});
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "FAIL!  : the tests' process ended with status %d but %s\n", code, qPrintable(problem));
        return code != 0 ? code : 1;
    }
    return code;
}

bool WaitInEventLoop(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(1);
    loop.exec();
    return done();
}

QJsonObject ReadWorkbook(const QString& path)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral(DEVSCAN_READ_XLSX), path });
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        qWarning() << reader.readAllStandardError();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}
} // namespace TestSupport
