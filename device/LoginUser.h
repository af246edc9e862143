#pragma once

// The user who logged in, among a device's users: the record of the SDK's
// user list or the entry of the HTTP API's list that is that user's. A
// password change writes only there, never over another user's record.

#include "ZVNet.h"

#include <QString>

#include <json/json.h>

#include <string>
#include <vector>

// The record whose user-name field (long or short, as the device uses them)
// holds user whole; null when none does, and for an empty user or one that
// is not Latin-1.
ZVNetUserParam* LoginUserRecord(std::vector<ZVNetUserParam>& records, const QString& user, bool longFields);

// The key of user's entry in the reply to a user-list request
// (data.user_info, one object per user with its "username"); empty when the
// reply is no success or names no such user.
std::string LoginUserKey(const Json::Value& reply, const QString& user);
