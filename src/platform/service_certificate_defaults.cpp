// A few real Windows services with their start types, and the user's certificate stores.
#include <string>

#include "platform/probe_defaults.h"
#include "platform/service_manager.h"

namespace Quarvel::Platform {

namespace {

// One service key under SYSTEM\CurrentControlSet\Services: start becomes its Start value (2
// automatic, 3 on demand, 4 disabled) and type becomes its Type value.
struct Service {
    const char16_t* name;
    const char16_t* displayName;
    const char16_t* imagePath;
    DWORD start;
    DWORD type;
};

// Automatic services are running on a fresh image, the others stopped (the run state that
// a service without a stored one has).
constexpr Service kServices[] = {
    {u"wuauserv", u"Windows Update", u"%systemroot%\\system32\\svchost.exe -k netsvcs",
     SERVICE_AUTO_START, SERVICE_WIN32_SHARE_PROCESS},
    {u"MpsSvc", u"Windows Firewall",
     u"%SystemRoot%\\system32\\svchost.exe -k LocalServiceNoNetwork", SERVICE_AUTO_START,
     SERVICE_WIN32_SHARE_PROCESS},
    {u"SharedAccess", u"Internet Connection Sharing (ICS)",
     u"%SystemRoot%\\System32\\svchost.exe -k netsvcs", SERVICE_DEMAND_START,
     SERVICE_WIN32_SHARE_PROCESS},
    {u"RemoteAccess", u"Routing and Remote Access",
     u"%SystemRoot%\\System32\\svchost.exe -k netsvcs", SERVICE_DISABLED,
     SERVICE_WIN32_SHARE_PROCESS},
    {u"Schedule", u"Task Scheduler", u"%systemroot%\\system32\\svchost.exe -k netsvcs",
     SERVICE_AUTO_START, SERVICE_WIN32_SHARE_PROCESS},
    {u"CryptSvc", u"Cryptographic Services",
     u"%SystemRoot%\\system32\\svchost.exe -k NetworkService", SERVICE_AUTO_START,
     SERVICE_WIN32_SHARE_PROCESS},
    {u"SCardSvr", u"Smart Card",
     u"%SystemRoot%\\system32\\svchost.exe -k LocalServiceAndNoImpersonation", SERVICE_DEMAND_START,
     SERVICE_WIN32_SHARE_PROCESS},
};

// Each store becomes an empty Certificates key under the user's SID in the users hive, so the
// store exists but holds no certificates.
constexpr const char16_t* kUserStores[] = {
    u"CA", u"Disallowed", u"My", u"Root", u"TrustedPeople", u"TrustedPublisher", u"Trust"};

}  // namespace

// Every service is written with ErrorControl 1 and the LocalSystem account, and no run state is
// stored. The service manager therefore derives the run state from Start: wuauserv (2) reads as
// running and SharedAccess (3) as stopped. The machine hive's error is returned before the users
// hive's, so when both fail the machine one is reported.
LONG WriteServiceAndCertificateDefaults(sqlite3* db, std::u16string_view userSid) {
    DefaultsWriter hklm(db, kMachineHive);
    for (const Service& service : kServices) {
        const std::u16string key =
            std::u16string(u"SYSTEM\\CurrentControlSet\\Services\\") + service.name;
        hklm.Sz(key, u"DisplayName", service.displayName);
        hklm.ExpandSz(key, u"ImagePath", service.imagePath);
        hklm.Dword(key, u"Start", service.start);
        hklm.Dword(key, u"Type", service.type);
        hklm.Dword(key, u"ErrorControl", 1);
        hklm.Sz(key, u"ObjectName", u"LocalSystem");
    }
    DefaultsWriter hku(db, kUsersHive);
    for (const char16_t* store : kUserStores) {
        hku.Key(std::u16string(userSid) + u"\\Software\\Microsoft\\SystemCertificates\\" + store +
                u"\\Certificates");
    }
    return hklm.Error() != ERROR_SUCCESS ? hklm.Error() : hku.Error();
}

}  // namespace Quarvel::Platform
