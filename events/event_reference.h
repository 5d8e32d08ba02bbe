// Reference addresses of subscriptions and pull points: the address a
// Subscribe or CreatePullPointSubscription answers with, and the record id
// that later requests carry after the last "_" of their URL. Called by the
// event handlers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "soap/xml_escape.h"

// "http://<host>:<port>/onvif/Events/Subscription_<time>_<id>" or, for a
// pull point, ".../PullPoint_<time>_<id>", ready for a reply.
XmlText EventRef_Address(const XmlText &host, int port, bool pullPoint, const std::string &timeText,
                         uint32_t id);

// The decimal number after the last "_" of `url[0..len)`. true with *id set
// when there is an "_" followed by 1 to 10 digits, the end of the URL or a
// '?' after them, and a value that fits 32 bits unsigned; false otherwise
// (*id is then 0). The whole URL counts: a long one is never cut first.
bool EventRef_IdFromUrl(const char *url, size_t len, uint32_t *id);
// true when the URL holds an "_" at all.
bool EventRef_HasUnderscore(const char *url, size_t len);
