// One device behind both protocols (the HTTP JSON API devices also answer our
// SDK protocol): a password either side takes, or the first one, holds for both.
#pragma once

#include "FakeDevice.h"
#include "FakeHttpApi.h"

namespace fakedevice
{
// Until both observers are taken away again (SetCredentialsObserver({})),
// neither device may be destroyed.
inline void ShareCredentials(FakeDevice& sdk, FakeHttpApi& web)
{
    web.SetCredentialsObserver([&sdk](const std::string& password, bool hasPassword) {
        sdk.Update([&](DeviceState& s) {
            if (!s.users.empty())
                s.users.front().password = password;
            s.firstLogin = !hasPassword;
        });
    });
    sdk.SetCredentialsObserver([&web](const std::string& password, bool hasPassword) {
        web.Update([&](HttpDeviceState& s) {
            s.password = password;
            s.initialised = hasPassword;
        });
    });
}
} // namespace fakedevice
