// The snapshot download: "GET /onvif/GetSnapshot?stream=N" forwarded by the
// web server, answered with the JPEG the camera takes for that stream, under
// the authentication policy of a protected action. Called by the dispatcher
// through the services' snapshot slot.
#pragma once

#include <string>

struct UdsServer;

// Authenticates, asks the camera for a picture and writes the reply on the
// connection: the JPEG, the 401 challenge, the 400 refusal, or 503 when no
// picture can be had.
void OnvifAction_GetSnapShot(UdsServer *server, int conn, const char *data, int len);

// The stream of "stream=N" in the request target's query; 0 without one
// (or with one that is not a number).
int Snapshot_RequestStream(const char *target, int targetLen);

// The 200 reply with the file's bytes; -1 (reply cleared) when the file
// cannot be read or is larger than the camera's pictures can be.
int HttpRsp_Snapshot(std::string *reply, const std::string &path);
