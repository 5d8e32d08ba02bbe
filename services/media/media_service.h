// Which media service a request speaks (media1 "trt" or media2 "tr2") and
// the token elements of media requests, whatever prefixes the client bound
// to the media namespaces. Called by the media handlers.
#pragma once

#include <string>

struct XmlDetail;

// The service test: the URL begins with "/onvif/Media2", or the action
// element declares the media2 namespace. Logs "IS Media20\n" when it is.
bool MediaService_IsMedia2(const XmlDetail *detail);

// The prefix test: the action element is in the media1 namespace (whatever
// its prefix); for an element bound to neither media namespace, its prefix
// contains "trt".
bool MediaService_ActionIsMedia1(const XmlDetail *detail);

// "tr2" or "trt": the prefixes the reply envelope declares.
const char *MediaService_Prefix(bool media2);

enum MediaTokenForm {
    MEDIA_TOKEN_NONE = 0,    // no such element
    MEDIA_TOKEN_MEDIA1 = 1,  // in the media1 namespace (or written "trt:...")
    MEDIA_TOKEN_MEDIA2 = 2,  // in the media2 namespace, or unqualified
};
// The text of the first element below the action element with the local
// name `name` in the media1 namespace, else in the media2 namespace, else
// written as `name` without prefix. *text gets the element's text ("" when
// it has none); the form says where it was found.
MediaTokenForm MediaService_RequestText(const XmlDetail *detail, const char *name,
                                        std::string *text);
