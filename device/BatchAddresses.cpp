#include "BatchAddresses.h"

#include "DeviceInfo.h"
#include "DottedQuad.h"

#include <QByteArray>
#include <QHash>

#include <cstdint>

namespace
{
bool ParseAddress(const QString& text, std::uint32_t* address)
{
    unsigned char bytes[4];
    const QByteArray latin1 = text.toLatin1();
    if (latin1.size() > 259 || !ParseDottedQuadBytes(latin1.constData(), bytes))
        return false;
    *address
        = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    return true;
}

// A usable address of the network that start and mask give.
bool InNetwork(std::uint32_t address, std::uint32_t start, std::uint32_t mask)
{
    const std::uint32_t network = start & mask;
    const std::uint32_t broadcast = network | ~mask;
    return (address & mask) == network && address != network && address != broadcast;
}

// An address a device can be given; mask null where none is known. /31 and
// /32 have no network or broadcast address to avoid.
bool UsableAddress(std::uint32_t address, const std::uint32_t* mask)
{
    if ((address >> 24) == 0 || address >= 0xE0000000u)
        return false;
    if (!mask || ~*mask <= 1)
        return true;
    const std::uint32_t host = address & ~*mask;
    return host != 0 && host != ~*mask;
}

// Ones from the top, then only zeros; at least one network bit.
bool IsContiguousMask(std::uint32_t mask)
{
    const std::uint32_t hosts = ~mask;
    return mask != 0 && (hosts & (hosts + 1)) == 0;
}

// A gateway of the network; /31 and /32 have no network or broadcast address to avoid.
bool GatewayInNetwork(std::uint32_t gateway, std::uint32_t address, std::uint32_t mask)
{
    if (gateway == 0)
        return true;
    if (~mask <= 1)
        return (gateway & mask) == (address & mask);
    return InNetwork(gateway, address, mask);
}
} // namespace

NetworkInputFault CheckNetworkInput(const QString& address, const QString& netmask, const QString& gateway,
    const QString& ownAddress, const QString& ownNetmask)
{
    NetworkInputFault fault;
    std::uint32_t ip = 0;
    std::uint32_t mask = 0;
    std::uint32_t router = 0;
    if (!address.isEmpty() && !ParseAddress(address, &ip)) {
        fault.field = NetworkInputFault::Address;
        fault.reason = NetworkInputFault::NotAnAddress;
        return fault;
    }
    if (!netmask.isEmpty() && (!ParseAddress(netmask, &mask) || !IsContiguousMask(mask))) {
        fault.field = NetworkInputFault::Netmask;
        fault.reason = NetworkInputFault::NotAMask;
        return fault;
    }
    // The mask the device will have; none known where its own is no mask.
    const bool maskKnown = !netmask.isEmpty() || (ParseAddress(ownNetmask, &mask) && IsContiguousMask(mask));
    if (!address.isEmpty() && !UsableAddress(ip, maskKnown ? &mask : nullptr)) {
        fault.field = NetworkInputFault::Address;
        fault.reason = NetworkInputFault::NotAHost;
        return fault;
    }
    if (gateway.isEmpty())
        return fault;
    if (!ParseAddress(gateway, &router)) {
        fault.field = NetworkInputFault::Gateway;
        fault.reason = NetworkInputFault::NotAnAddress;
        return fault;
    }
    // The network the device will be in; nothing to keep to where its own
    // address or mask is no address.
    if ((address.isEmpty() && !ParseAddress(ownAddress, &ip)) || !maskKnown)
        return fault;
    if (!GatewayInNetwork(router, ip, mask)) {
        fault.field = NetworkInputFault::Gateway;
        fault.reason = NetworkInputFault::OutsideNetwork;
    }
    return fault;
}

QString NextIpAddress(const QString& text)
{
    std::uint32_t address = 0;
    if (!ParseAddress(text, &address) || address == 0xFFFFFFFFu)
        return QString();
    ++address;
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

QVector<BatchAddress> PlanBatchAddresses(const QString& start, const QStringList& masks)
{
    QVector<BatchAddress> plan(masks.size());
    if (start.isEmpty())
        return plan;
    std::uint32_t first = 0;
    const bool startValid = ParseAddress(start, &first);
    QString address = start;
    for (int i = 0; i < masks.size(); ++i) {
        if (i > 0)
            address = NextIpAddress(address);
        std::uint32_t next = 0;
        std::uint32_t mask = 0;
        bool usable = startValid && ParseAddress(address, &next);
        if (usable && ParseAddress(masks.at(i), &mask) && IsContiguousMask(mask))
            usable = (next & mask) == (first & mask) && UsableAddress(next, &mask);
        else if (usable)
            usable = UsableAddress(next, nullptr);
        plan[i] = { startValid ? address : QString(), !usable };
    }
    return plan;
}

AddressClash FindAddressClash(
    const QList<DeviceInfo*>& devices, const QStringList& addresses, const QList<DeviceInfo*>& listed)
{
    // Who holds each address now, and who would hold it after the change;
    // the first one listed is named.
    QHash<std::uint32_t, const DeviceInfo*> holders;
    QHash<std::uint32_t, const DeviceInfo*> given;
    auto hold = [](QHash<std::uint32_t, const DeviceInfo*>& byAddress, const QString& text, const DeviceInfo* device) {
        std::uint32_t address = 0;
        if (ParseAddress(text, &address) && !byAddress.contains(address))
            byAddress.insert(address, device);
    };
    for (const DeviceInfo* device : listed)
        hold(holders, device->Ip(), device);
    for (const DeviceInfo* device : devices)
        hold(holders, device->Ip(), device);
    for (int i = 0; i < devices.size() && i < addresses.size(); ++i)
        hold(given, addresses.at(i), devices.at(i));

    for (int i = 0; i < devices.size() && i < addresses.size(); ++i) {
        const DeviceInfo* device = devices.at(i);
        std::uint32_t address = 0;
        std::uint32_t own = 0;
        if (!ParseAddress(addresses.at(i), &address) || (ParseAddress(device->Ip(), &own) && own == address))
            continue;
        // Not the device's own address: whoever holds it now is another device.
        const DeviceInfo* holder = holders.value(address);
        if (!holder) {
            const DeviceInfo* other = given.value(address);
            holder = other != device ? other : nullptr;
        }
        if (holder)
            return { addresses.at(i), holder };
    }
    return {};
}
