// Network interface utilities: reads and changes the camera's IPv4 interface
// through kernel ioctls, probes addresses with ARP and reads the kernel's ARP
// and TCP tables. Called by discovery, adaptive IP and the network settings.
#pragma once

#include <stdint.h>

#include <atomic>

// Output buffers for MAC, address and netmask texts hold this many characters.
#define NET_INFO_TEXT_LEN 32

// Address probed and source address given by the probe in progress (network
// byte order). Only one probe runs at a time; they are atomics so that a
// reader on another thread sees whole values.
extern std::atomic<uint32_t> raddr;
extern std::atomic<uint32_t> laddr;

// MAC as twelve lower-case hex digits (0012ab34cd56), address and netmask in
// dotted decimal. Any output may be null. 0 when every requested item was
// read, -1 otherwise (the items that could be read are still filled).
int OnvifMgr_GetNetInfo(const char *ifName, char *mac, char *addr, char *mask);
// The same with the MAC as 00:12:AB:34:CD:56.
int Utils_GetNetDevInfo(const char *ifName, char *mac, char *addr, char *mask);

// What an IPv4 address (host byte order) is to this host, from one walk of
// its interface addresses: one of them, the broadcast address of one of its
// segments (the interface's, or the host part all ones where the record has
// none: `ip addr add A/N` sets no broadcast; /31 and /32 have none), or
// neither (also when the interfaces cannot be read).
enum HostAddressKind {
    HOST_ADDRESS_OTHER = 0,
    HOST_ADDRESS_OWN = 1,
    HOST_ADDRESS_SEGMENT_BROADCAST = 2,
};
HostAddressKind Utils_HostAddressKind(uint32_t addr);
// Sets the interface address and/or netmask (either may be null); `unused` is
// not read. Routes and the configuration service are not touched. 0 when every
// requested change succeeded, -1 otherwise (needs CAP_NET_ADMIN).
int Utils_SetNetDevInfo(const char *ifName, const char *unused, const char *addr, const char *mask);

// Broadcasts one ARP request for `ip` (sender address 0.0.0.0) on `ifName` and
// waits up to extraWaitMs + 1000 ms for a reply from `ip`. 1 the address is in
// use, 0 no answer (or no raw socket), -1 bad arguments. `srcIp` is only logged;
// `srcMac` is the sender MAC in the colon form (either case).
int Utils_ArpingCheckIp(const char *ip, const char *srcIp, const char *srcMac, const char *ifName,
                        uint64_t extraWaitMs);

// 1 when `ip` has an entry in the kernel ARP table, else 0. `table` null reads
// the ONVIF_PROC_ARP setting ("/proc/net/arp").
int CheckIpInMap(const char *ip, const char *table = nullptr);

// Adds to *count one per IPv4 socket bound to a specific local address on
// `port` (any state; wildcard listeners do not count). -1 for bad arguments or
// an unreadable table, else 0. `table` null reads ONVIF_PROC_TCP ("/proc/net/tcp").
int Utils_CountTcpConnByPort(int port, int *count, const char *table = nullptr);

// Number of one bits of a dotted netmask (32 for 255.255.255.255); -1 for
// null or unparsable text.
int NetMaskToPrefixLen(const char *mask);
