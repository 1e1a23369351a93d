// The device registry behind the system device enumerator: each device is a
// friendly name in a category and a way to make its filter, reached through
// a moniker whose display name is "@device:sw:{category}\name". The display
// name "@device:*:{category}" names the category's first (default) device.
#pragma once

#include <functional>
#include <string>

#include "platform/directshow/DShow.h"

namespace win {

// Registers a device; its moniker offers "FriendlyName" and binds by calling make. Returns a
// cookie.
DWORD DSRegisterDevice(REFCLSID category, std::u16string friendlyName,
                       std::function<HRESULT(REFIID, void**)> make);
// Removes a device (monikers already handed out still bind).
void DSRevokeDevice(DWORD cookie);
// The display name a registered device's moniker gives.
std::u16string DSDeviceDisplayName(REFCLSID category, std::u16string_view friendlyName);
// The display name of a category's default device.
std::u16string DSDefaultDeviceDisplayName(REFCLSID category);
// Registers the system device enumerator class and the "@device:" parser (DirectShowRegister does).
void RegisterDeviceEnumerator();

}  // namespace win
