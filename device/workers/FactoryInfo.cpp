// Writing the factory information block: all of it with its factory key from
// the device information page, or only the device's name and type from the
// change-device page.

#include "DeviceInfo.h"
#include "DeviceOperations.h"
#include "FactoryKey.h"
#include "FixedText.h"
#include "ZVAppSetting.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace
{
int HexDigitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

int WriteBlock(int handle, ZVNetBlockId id, const void* block, uint32_t size)
{
    ZVNetSetParamExReq request;
    std::memset(&request, 0, sizeof(request));
    request.type = ZVNET_SETPARAMEX_TYPE;
    request.blockId = id;
    request.block = block;
    request.blockSize = size;
    request.flags = 1;
    return ZVNetSetParamEx(handle, &request);
}

// The board id the device holds now, its 16 bytes as they are; false when
// the device does not give its key block.
bool ReadBoardId(int handle, char (&boardId)[sizeof(ZVNetFactoryKeyParam::boardId)])
{
    ZVNetFactoryKeyParam key;
    std::memset(&key, 0, sizeof(key));
    key.size = sizeof(key);
    ZVNetQueryParamExReq query;
    std::memset(&query, 0, sizeof(query));
    query.paramId = ZVNET_BLOCK_FACTORY_KEY;
    query.buffer = &key;
    query.bufferSize = sizeof(key);
    if (ZVNetQueryParamEx(handle, &query) == 0 || key.size != sizeof(key))
        return false;
    std::memcpy(boardId, key.boardId, sizeof(boardId));
    return true;
}

int WriteFactoryKey(const DeviceInfo* device, uint32_t keyId, const char* keptBoardId)
{
    ZVNetFactoryKeyParam key;
    std::memset(&key, 0, sizeof(key));
    key.size = sizeof(key);
    key.keyId = keyId;
    if (keptBoardId)
        std::memcpy(key.boardId, keptBoardId, sizeof(key.boardId));
    else
        PutText(device->m_boardId, TextCode::Utf8, key.boardId, FieldEnd::Padded);
    key.flag24 = 255;
    return WriteBlock(device->m_handle, ZVNET_BLOCK_FACTORY_KEY, &key, sizeof(key)) != 0 ? StatusOk : StatusFailed;
}

// The Latin-1 bytes of text, at most width - 1 of them, so that a NUL follows.
template <size_t Width> void PutName(const std::string& text, char (&field)[Width])
{
    PutBytes(text.data(), text.size(), TextCode::Latin1, field, FieldEnd::Terminated);
}
} // namespace

bool ParseFactoryKeyId(const QString& text, uint32_t* keyId)
{
    const int start = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? 2 : 0;
    const int digits = text.size() - start;
    if (digits < 1 || digits > 8)
        return false;
    uint32_t value = 0;
    for (int i = start; i < text.size(); ++i) {
        const int digit = HexDigitValue(text.at(i));
        if (digit < 0)
            return false;
        value = value << 4 | uint32_t(digit);
    }
    *keyId = value;
    return true;
}

namespace DeviceOps
{
void WriteFactoryInfo(DeviceInfo* device)
{
    // Only what the page gave is written: a key id that is no 32-bit number
    // writes nothing at all, and a key without a board id keeps the board id
    // the device holds (read before anything is written).
    device->m_keyId = device->m_keyId.trimmed();
    device->m_boardId = device->m_boardId.trimmed();
    const bool writeKey = !device->m_keyId.isEmpty();
    uint32_t keyId = 0;
    if (writeKey && !ParseFactoryKeyId(device->m_keyId, &keyId)) {
        device->m_status = StatusFailed;
        return;
    }
    char keptBoardId[sizeof(ZVNetFactoryKeyParam::boardId)] = {};
    const bool keepBoardId = writeKey && device->m_boardId.isEmpty();
    if (keepBoardId && !ReadBoardId(device->m_handle, keptBoardId)) {
        device->m_status = StatusFailed;
        return;
    }

    // The page fills the texts; each still ends inside its field.
    ZVNetFactoryInfo block = device->m_paramBlock;
    for (char* last : { &block.mainBoardName[sizeof(block.mainBoardName) - 1],
             &block.productType[sizeof(block.productType) - 1], &block.deviceType[sizeof(block.deviceType) - 1],
             &block.deviceName[sizeof(block.deviceName) - 1], &block.customType[sizeof(block.customType) - 1] })
        *last = '\0';
    if (WriteBlock(device->m_handle, ZVNET_BLOCK_FACTORY_INFO, &block, sizeof(block)) == 0) {
        device->m_status = StatusFailed;
        return;
    }
    // A board id alone has no key to go with it: the key block is not written.
    if (!writeKey) {
        device->m_status = StatusOk;
        return;
    }
    device->m_status = WriteFactoryKey(device, keyId, keepBoardId ? keptBoardId : nullptr);
}

void ChangeDeviceInfo(DeviceInfo* device)
{
    const int company = Company();
    if (company != 0 && company != 40) {
        device->EndWorker(StatusChangeUnsupported, RequesterChangeDevice);
        return;
    }
    ZVNetDevInfo info;
    std::memset(&info, 0, sizeof(info));
    ZVNetGetDevInfo(device->m_handle, &info, sizeof(info));

    ZVNetFactoryInfo& block = device->m_paramBlock;
    std::memset(&block, 0, sizeof(block));
    block.size = sizeof(block);
    uint32_t mask = 0;
    if (!device->m_newDeviceName.empty()) {
        PutName(device->m_newDeviceName, block.deviceName);
        mask |= ZVNET_FACTORY_DEVICE_NAME;
    }
    if (!device->m_newDeviceType.empty()) {
        PutName(device->m_newDeviceType, block.deviceType);
        mask |= ZVNET_FACTORY_DEVICE_TYPE;
    }
    block.changeMask = mask;
    const int result = WriteBlock(device->m_handle, ZVNET_BLOCK_FACTORY_INFO, &block, sizeof(block));
    if (result == 0) {
        device->EndWorker(StatusChangeFailed, RequesterChangeDevice);
        return;
    }
    // The row shows what the device was given, as its next search reply will.
    const ZVNetFactoryInfo written = block;
    device->EndWorker(StatusChangeOk, RequesterChangeDevice, [written, mask](DeviceInfo& target) {
        SearchDevRsp& record = target.m_searchRsp;
        if (mask & ZVNET_FACTORY_DEVICE_NAME)
            PutBytes(written.deviceName, strnlen(written.deviceName, sizeof(written.deviceName)), TextCode::Latin1,
                record.deviceName, FieldEnd::Terminated);
        if (mask & ZVNET_FACTORY_DEVICE_TYPE)
            PutBytes(written.deviceType, strnlen(written.deviceType, sizeof(written.deviceType)), TextCode::Latin1,
                record.deviceType, FieldEnd::Terminated);
    });
}
} // namespace DeviceOps
