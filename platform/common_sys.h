// System services of the platform utility library: Digest nonce and opaque,
// random numbers, monotonic time, sleep, local time, files and the crash
// handler. Used throughout the daemon and the stand-ins.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

// Fresh random texts of letters and digits from the kernel's random source:
// a nonce fills a buffer of at least 24 bytes (23 characters), an opaque a
// buffer of at least 16 bytes (15 characters). 0 or -1.
int Common_Digest_CalcNonce(char *out, size_t outLen);
int Common_Digest_CalcOpaque(char *out, size_t outLen);
// Fills `out` with `len` bytes from the kernel's random source; 0 or -1.
int Common_RandomBytes(void *out, size_t len);

uint16_t Common_Rand16(void);
uint32_t Common_Rand32(void);

// Monotonic milliseconds.
uint64_t Common_GetSystemCount64(void);
// Sleeps seconds plus microseconds (restarted after signals).
void Common_Sleep(unsigned int seconds, unsigned int microseconds);
// Thread-safe local time.
struct tm *Common_LocalTime_r(const time_t *t, struct tm *out);

// 1 when the path exists, 0 otherwise.
int Common_File_IsExist(const char *path);
// Stdio access with 64-bit offsets.
FILE *Common_File_fOpen(const char *path, const char *mode);
size_t Common_File_fRead(void *buf, size_t size, size_t count, FILE *fp);
size_t Common_File_fWrite(const void *buf, size_t size, size_t count, FILE *fp);
int Common_File_fSeek(FILE *fp, int64_t offset, int whence);
int64_t Common_File_fTell(FILE *fp);
int Common_File_fClose(FILE *fp);
// Reads a whole file into a heap text (released with free()); null on failure.
char *Common_File_ReadAll(const char *path, size_t *len);

// Installs the crash handler for `sig`: it logs the signal and a backtrace,
// then restores the default action and re-raises, so the signal still ends
// the process (and leaves a core where enabled).
int Common_RegistSigHandle(int sig);
