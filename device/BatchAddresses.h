#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class DeviceInfo;

// What is wrong with network settings typed for a device, if anything.
struct NetworkInputFault
{
    enum Field
    {
        None,
        Address,
        Netmask,
        Gateway,
    };
    enum Reason
    {
        NotAnAddress, // not a strict dotted quad
        NotAMask, // not a dotted quad, or its ones do not come first
        OutsideNetwork, // not a host of the network of the address and mask
        NotAHost, // no address a device can be given in its network
    };
    Field field = None;
    Reason reason = NotAnAddress;
    explicit operator bool() const { return field != None; }
};

// Checks the address, mask and gateway typed for one device before anything
// is sent. An empty text keeps the device's own and is not checked; where
// the address or mask is empty, a typed gateway is checked against the
// device's own (ownAddress, ownNetmask), unless those are no address. The
// gateway 0.0.0.0 means none. A typed address must be one a device can be
// given: none of 0.0.0.0/8, nor multicast, reserved or broadcast (224.0.0.0
// and up), nor the network or broadcast address of its network under the
// typed mask, or else the device's own (/31 and /32 have neither).
NetworkInputFault CheckNetworkInput(const QString& address, const QString& netmask, const QString& gateway,
    const QString& ownAddress, const QString& ownNetmask);

// The address after text, by the IPv4 rules of inet_pton (Latin-1, at most
// 259 bytes): the last part raised by one, a part that reaches 256 carrying
// into the one on its left. Empty when text is no address or is the last one.
QString NextIpAddress(const QString& text);

// What a batch network change gives one device.
struct BatchAddress
{
    // Empty: the device keeps its own address, or none is left for it.
    QString ip;
    // The address is none a device can be given in the start's network, or
    // the addresses ran out before it: the batch may not be sent.
    bool refused = false;
};

// The addresses of a batch that starts at start, one per entry of masks (the
// mask each device is to have): the start for the first, then each the next
// after the one before. Each must be one a device can be given (as for
// CheckNetworkInput) inside the start's network under the device's mask; a
// mask that is no address gives no network to keep to. An empty start keeps
// every device's own address; a start that is no address refuses them all.
QVector<BatchAddress> PlanBatchAddresses(const QString& start, const QStringList& masks);

// An address a change would give a device and another device that holds it.
struct AddressClash
{
    QString address;
    const DeviceInfo* holder = nullptr;
    explicit operator bool() const { return holder != nullptr; }
};

// The first of addresses (addresses[i] for devices[i]; empty: it keeps its
// own) that another device holds: one of listed, or of devices, by its address
// now or by the one this change gives it. Giving a device the address it
// holds already clashes with nothing.
AddressClash FindAddressClash(
    const QList<DeviceInfo*>& devices, const QStringList& addresses, const QList<DeviceInfo*>& listed);
