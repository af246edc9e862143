#include "LoginUser.h"

#include "FixedText.h"
#include "JsonRead.h"

#include <QByteArray>

ZVNetUserParam* LoginUserRecord(std::vector<ZVNetUserParam>& records, const QString& user, bool longFields)
{
    if (user.isEmpty() || !FitsLatin1(user))
        return nullptr;
    const QByteArray name = user.toLatin1();
    for (ZVNetUserParam& record : records) {
        const char* field = longFields ? record.longUserName : record.shortUserName;
        const size_t width = longFields ? sizeof(record.longUserName) : sizeof(record.shortUserName);
        if (QByteArray(field, int(qstrnlen(field, uint(width)))) == name)
            return &record;
    }
    return nullptr;
}

std::string LoginUserKey(const Json::Value& reply, const QString& user)
{
    const Json::Value* result = JsonRead::Member(reply, "result");
    if (!result || !result->isString() || result->asString() != "success" || user.isEmpty())
        return std::string();
    const Json::Value* data = JsonRead::Member(reply, "data");
    const Json::Value* users = data ? JsonRead::Member(*data, "user_info") : nullptr;
    if (!users || !users->isObject())
        return std::string();
    const std::string name = user.toStdString(); // JSON text is UTF-8
    for (const std::string& key : users->getMemberNames()) {
        const Json::Value* entry = users->find(key.data(), key.data() + key.size());
        const Json::Value* entryName = entry ? JsonRead::Member(*entry, "username") : nullptr;
        if (!key.empty() && entryName && entryName->isString() && entryName->asString() == name)
            return key;
    }
    return std::string();
}
