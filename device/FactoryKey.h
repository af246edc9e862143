#pragma once

#include <QString>

#include <cstdint>

// A factory key id text: one to eight hexadecimal digits, with or without a
// leading "0x" (either case); no blanks, signs or other characters. False
// (and *keyId untouched) for anything else, so that a mistyped key never
// reaches a device as another number.
bool ParseFactoryKeyId(const QString& text, uint32_t* keyId);
