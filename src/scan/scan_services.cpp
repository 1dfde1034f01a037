/*
 * Builds the scan's services for this machine on top of the caller's run services: each command
 * runs in its own ClassDos, whose output chunks go straight to the caller's receiver, and the
 * address, interface and IPv6 lookups forward to the system helpers.
 */
#include "scan/scan_services.h"

#include "common/local_address.h"
#include "console/class_dos.h"
#include "scan/ipv6_hardware_addresses.h"
#include "scan/local_interface.h"

namespace sondrel {

ScanRun::Services SystemScanServices(const RunServices& run) {
    // The run services are copied into the base, and the five scan members start empty before they
    // are filled in below.
    ScanRun::Services services{run, {}, {}, {}, {}, {}};
    // The command service keeps a pointer to these prompts, so they must outlive the returned
    // services.
    UserPrompts* prompts = &run.prompts;
    services.runCommand = [prompts](const QString& line,
                                    const std::function<void(const QString&)>& receive) {
        // The receiver is connected before the command is run so that no chunk is missed, and it
        // is used only during this call.
        ClassDos objDOS(*prompts);
        QObject::connect(&objDOS, &ClassDos::ReceiveOutputs, &objDOS,
                         [&receive](QString& chunk) { receive(chunk); });
        objDOS.setCommandLine(line);
        objDOS.ExecuteCommand(QString());
    };
    services.localAddress = [] { return FirstLocalIpv4Address(); };
    services.interfaceOfAddress = [](const QString& address) {
        return InterfaceHoldingAddress(address);
    };
    services.ipv6Neighbours = [] { return SystemIpv6Neighbours(); };
    services.ownIpv6Addresses = [] { return OwnIpv6Addresses(); };
    return services;
}

}  // namespace sondrel
