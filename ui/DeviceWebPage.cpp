#include "DeviceWebPage.h"

#include "DottedQuad.h"
#include "WebBrowser.h"

#include <QUrl>

#include <cstdint>

void OpenDeviceWebPage(const QString& ip, quint16 webPort, bool https, const QString& verb)
{
    // The IP text comes from the device: only an address goes into the link,
    // and only as parsed, or the row would open another host.
    std::uint32_t parsed = 0;
    if (!ParseDottedQuad(ip, &parsed))
        return;
    const QString host = QStringLiteral("%1.%2.%3.%4")
                             .arg(parsed >> 24)
                             .arg((parsed >> 16) & 0xff)
                             .arg((parsed >> 8) & 0xff)
                             .arg(parsed & 0xff);
    const QString address = https ? QStringLiteral("https://%1:%2").arg(host, QStringLiteral("443"))
                                  : QStringLiteral("http://%1:%2").arg(host, QString::number(webPort));
    Platform::OpenWebPage(QUrl(address).toEncoded(QUrl::FullyEncoded), verb);
}
