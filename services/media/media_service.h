// Which media service a request speaks (media1 "trt" or media2 "tr2") and
// the token elements of media requests, whatever prefixes the client bound
// to the media namespaces. Called by the media handlers.
#pragma once

#include <string>

struct XmlDetail;

// Whether the request is for media2: the service recognition decided
// (XmlDetail::service, from the action element's namespace, else the URL).
// Logs "IS Media20\n" when it is.
bool MediaService_IsMedia2(const XmlDetail *detail);
// The same decision seen from media1: !MediaService_IsMedia2, without the log.
bool MediaService_ActionIsMedia1(const XmlDetail *detail);

// "tr2" or "trt": the prefixes the reply envelope declares.
const char *MediaService_Prefix(bool media2);

enum MediaTokenForm {
    MEDIA_TOKEN_NONE = 0,    // no such element
    MEDIA_TOKEN_MEDIA1 = 1,  // in the media1 namespace, or in none in a media request
    MEDIA_TOKEN_MEDIA2 = 2,  // in the media2 namespace, or in none in a media2 request
};
// The text of the first element below the action element with the local
// name `name` in the media1 namespace, else in the media2 namespace, else
// written as `name` without prefix. *text gets the element's text ("" when
// it has none); the form says where it was found.
MediaTokenForm MediaService_RequestText(const XmlDetail *detail, const char *name,
                                        std::string *text);

// The request's ProfileToken (read as MediaService_RequestText does) as the
// stream of the profile it names (MediaToken_ProfileStream): -1 when it
// names no profile, MEDIA_PROFILE_NONE when there is no token or it is empty.
constexpr int MEDIA_PROFILE_NONE = -2;
int MediaService_RequestProfile(const XmlDetail *detail);
