// What camrtsp streams on a new connection: the stream's encoder attributes,
// the camera name and clock from the configuration service, with per-stream
// defaults where a read fails. Used by camrtsp's server for each new viewer.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

// The three stream paths the media service hands out, each followed by the
// query CAMRTSP_QUERY in the URL ("rtsp://HOST:PORT/ch01.264?dev=1").
struct CamRtspMount {
    const char *path;
    int stream;  // device numbering: 0 main, 1 sub, 2 third
};
extern const CamRtspMount CAMRTSP_MOUNTS[3];
constexpr const char *CAMRTSP_QUERY = "?dev=1";

// Encoder settings of one stream, as the encoder takes them.
struct CamRtspStream {
    int stream = 0;
    int width = 0;
    int height = 0;
    int fps = 0;
    int bitrateKbps = 0;
    int gop = 0;           // frames between I-frames ("Iinterval")
    int profile = 0;       // "Profiles": 0 Baseline, 1 Main, else High
    int encodeFormat = 0;  // "EncodeFormat": 0 H.264, 1 and 8 H.265, else MJPEG
};

// What a stream is encoded as. MJPEG is not served: such a stream is H.264.
enum class CamRtspCodec { H264, H265 };
CamRtspCodec CamRtsp_CodecOf(const CamRtspStream &s);
// "H.264 main", "H.265 main": the codec and profile for the log.
std::string CamRtsp_CodecText(const CamRtspStream &s);

// Keeps a stream at its bit rate: an encoder with a still test picture uses a
// small part of it, a camera in constant-rate mode sends the rest as filler
// data. After each coded picture the filler tops the bytes sent up to what the
// rate allows so far; a picture larger than its share (an I-frame) is made up
// by the ones after it. Used on the encoder's output, one picture at a time.
class CamRtspFiller {
public:
    CamRtspFiller(CamRtspCodec codec, int bitrateKbps, int fps);
    // The filler NAL unit (start code included) to send after a coded
    // picture of `pictureBytes`; 0 when none is due. Moves the account on.
    size_t After(size_t pictureBytes);
    // Writes a filler NAL unit of `size` bytes (a value After returned).
    void Write(uint8_t *out, size_t size) const;

private:
    CamRtspCodec codec_;
    int64_t perPicture_;  // bits a picture may take, times fps
    int64_t perByte_;     // 8 * fps
    int64_t credit_ = 0;  // bits not yet sent, times fps
};

// One connection's picture: the stream and the texts drawn on it.
struct CamRtspView {
    CamRtspStream stream;
    std::string cameraName;
    int64_t clockOffset = 0;  // camera local time minus the host's UTC, seconds
};

// The stand-in's own choice for a stream whose attributes cannot be read:
// 1920x1080@25 main, 640x360@25 sub, 320x240@15 third.
CamRtspStream CamRtsp_DefaultStream(int stream);

// Takes the members of a "/BoardSys/Video/Attribute/..." reply's Data into
// *s. A member that is absent, not a number or out of the encoder's range
// leaves the value in *s and adds a line to *notes. Odd sizes are rounded
// down to even (4:2:0 needs whole chroma samples).
void CamRtsp_ApplyAttributes(const cJSON *data, CamRtspStream *s, std::vector<std::string> *notes);

// Camera local time minus the host's clock, from a "/Core/Time/AllTime"
// reply's Data ("SysTime"); false when it is missing or incomplete.
bool CamRtsp_ClockOffset(const cJSON *data, int64_t *offset);

// Reads the view of `stream` from the configuration service (CAMSIM_SOCKET)
// with the internal identity (`servicePassword`): one short connection, so
// that camrtsp keeps no connection and no thread while nobody watches.
// What cannot be read falls back (defaults, "IPCamera", the host's zone)
// and is said in *notes.
CamRtspView CamRtsp_ReadView(int stream, const std::string &servicePassword,
                             std::vector<std::string> *notes);

// "1920x1080 25fps 4096kbit/s": the picture's third line.
std::string CamRtsp_SettingsText(const CamRtspStream &s);

// printf into a string of the length it needs: log lines, the pipeline.
std::string CamRtsp_Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string CamRtsp_FormatV(const char *fmt, va_list ap) __attribute__((format(printf, 1, 0)));
