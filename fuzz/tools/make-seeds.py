#!/usr/bin/env python3
"""Writes the seeds that are not JSON literals of the tests: loopback requests, small
WAV files and integrity-check text pairs. Usage: make-seeds.py CORPUS_DIR"""
import os
import struct
import sys

root = sys.argv[1]


def put(target, name, data):
    os.makedirs(os.path.join(root, target), exist_ok=True)
    with open(os.path.join(root, target, name), 'wb') as f:
        f.write(data)


# The loopback listener: a split prefix (its first byte says how many split bytes
# follow), then the request.
requests = [
    b'GET /oauth/callback?code=abc&state=xyz HTTP/1.1\r\nHost: 127.0.0.1:45821\r\n\r\n',
    b'GET /oauth/callback?error=access_denied&error_description=Denied%20by%20user&state=s HTTP/1.1\r\n\r\n',
    b'GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n',
    b'POST /oauth/callback HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc',
    b'GET //evil/oauth/callback HTTP/1.1\r\n\r\n',
    b'GET /oauth/callback?code=a%2Bb+c&code=second&state HTTP/1.0\r\n\r\n',
    b'GET /oauth/callback?state=%E2%9C%93 HTTP/1.1\r\nUser-Agent: x\r\nAccept: */*\r\n\r\ntrailing',
]
for i, r in enumerate(requests):
    put('oauth_loopback', f'request-{i}', bytes([4, 3, 17, 0xF5, 1]) + r)


def wav(rate, channels, bits, frames, fmt_tag=1):
    block = channels * bits // 8
    if bits == 8:
        data = bytes((128 + (i % 32)) & 0xFF for i in range(frames * channels))
    elif bits == 16:
        data = b''.join(struct.pack('<h', (i * 37) % 2000 - 1000) for i in range(frames * channels))
    else:
        data = b''.join(struct.pack('<f', ((i % 64) - 32) / 64.0) for i in range(frames * channels))
    fmt = struct.pack('<HHIIHH', fmt_tag, channels, rate, rate * block, block, bits)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


put('wav_reader', 'pcm16-16k-mono', wav(16000, 1, 16, 160))
put('wav_reader', 'pcm16-44k-stereo', wav(44100, 2, 16, 100))
put('wav_reader', 'u8-8k-mono', wav(8000, 1, 8, 200))
put('wav_reader', 'f32-16k-mono', wav(16000, 1, 32, 120, fmt_tag=3))
put('wav_reader', 'mp4-head', b'\x00\x00\x00\x18ftypM4A \x00\x00\x02\x00isomiso2')


# The integrity check: flag byte, counts and lengths are read by FuzzedDataProvider
# from the end of the input, so a seed is mostly the raw text then the cleaned text.
def utf16(text):
    return text.encode('utf-16-le')


pairs = [
    ('um so I think we should uh go', 'So I think we should go.'),
    ('the meeting is at 3 pm on tuesday', 'The meeting is at 3 p.m. on Tuesday.'),
    ('first buy milk second eggs', '1. Buy milk\n2. Eggs'),
    ('call jon smith about the kubernetes thing', 'Call John Smith about the Kubernetes thing.'),
    ('I I I want to to go', 'I want to go.'),
]
for i, (raw, cleaned) in enumerate(pairs):
    put('transcript_integrity', f'pair-{i}', utf16(raw) + utf16(cleaned) + bytes([len(raw), 0, 0, 1]))


# Whole, valid records (the tests mostly hold fragments and failures).
uuid = '0F2D6A8E-1B3C-4D5E-9F60-A1B2C3D4E5F6'
policy = '{"cleanupRequested":true,"fillerWordsEnabled":true,"fillerWords":["um","uh"],"vocabulary":["Kubernetes","jon -> John"]}'
put('pending_sidecar', 'whole', (
    '{"id":"%s","createdAt":1767225600.25,"audioFormat":"wav","durationMs":4200,"appBundleID":"org.gnome.TextEditor",'
    '"processingPolicy":%s,"acceptedText":"Hello there.","acceptedAIProcessed":true,"attempts":2,'
    '"lastError":"timed out","clientRecordingId":"%s","historyTextIsDraft":true}' % (uuid, policy, uuid.lower())).encode())
put('pending_sidecar', 'required-only', ('{"id":"%s","createdAt":1767225600,"attempts":0}' % uuid).encode())
put('cleanup_response', 'whole', (
    '{"text":"Hello there.","raw":"hello there","cleaned":true,"ai_succeeded":true,"finish_reason":"stop",'
    '"truncated":false,"retainRecording":true,"recordingUploadUrl":"https://store.invalid/put?sig=x",'
    '"recordingObjectKey":"rec/1.m4a","timeToTextMs":900,"integrity_verified":true,"no_content":false,'
    '"traceId":"t-1"}').encode())
put('cleanup_response', 'required-only', b'{"text":"a","raw":"a","cleaned":false}')
put('hotkey_settings', 'binding', b'{"keyCode":49,"modifiers":4352}')
put('hotkey_settings', 'custom-transforms', (
    '[{"id":"%s","name":"Shout","description":"All capitals","prompt":"Rewrite in capitals.",'
    '"hotkey":{"keyCode":1,"modifiers":768},"isBuiltIn":false,"glyph":"sparkles"},'
    '{"id":"%s","name":"Plain","description":"","prompt":"p","hotkey":null,"isBuiltIn":false,"glyph":"text"}]'
    % (uuid, uuid.lower().replace('0f2d', '1f2d'))).encode())
put('hotkey_settings', 'builtin-hotkeys', (
    '{"11111111-0000-0000-0000-00000000B001":{"keyCode":2,"modifiers":4096},"not-an-id":{"keyCode":3,"modifiers":0}}').encode())
put('vocabulary_rows', 'rows', (
    '[{"id":"%s","term":"Kubernetes","replacement":null,"is_favorite":true,"created_at":"2024-05-01T10:20:30.123+02:00",'
    '"source":"manual"},{"id":"%s","term":"jon","replacement":"John","is_favorite":false,'
    '"created_at":"2024-05-01T10:20:30Z","source":"learned"}]' % (uuid.lower(), uuid)).encode())


# The live socket's received frames: a split prefix (its first byte's low bits say how
# many chunk sizes follow, its top bit that data stops being handed out after the first
# event), then what a server sends.
def ws(opcode, payload, final=True):
    head = bytes([(0x80 if final else 0) | opcode])
    n = len(payload)
    if n < 126:
        head += bytes([n])
    elif n <= 0xFFFF:
        head += bytes([126]) + struct.pack('>H', n)
    else:
        head += bytes([127]) + struct.pack('>Q', n)
    return head + payload


partial = b'{"type":"partial","text":"hello there"}'
streams = {
    'partials': ws(1, b'{"type":"ready"}') + ws(1, partial) + ws(1, partial),
    'fragments': ws(1, b'{"type":"par', False) + ws(9, b'p') + ws(0, b'tial","text":"caf\xc3\xa9"}'),
    'binary-long': ws(2, bytes(range(256)) * 2) + ws(10, b''),
    'close-reason': ws(1, partial) + ws(8, struct.pack('>H', 4402) + b'usage limit'),
    'close-empty': ws(8, b''),
    'bad-utf8': ws(1, b'{"text":"\xff"}'),
    'long-length': bytes([0x82, 127]) + struct.pack('>Q', 9 * 1024 * 1024),
    'masked': bytes([0x81, 0x81, 1, 2, 3, 4, 0x61]),
}
for i, (name, stream) in enumerate(streams.items()):
    prefix = bytes([0x80 | 3, 0, 6, 40]) if i % 2 else bytes([1, 2])
    put('live_websocket_frames', name, prefix + stream)

# Partials as the quick reader takes them, and near misses it leaves to the full decoding.
put('live_server_frames', 'partial-escaped', b' { "text" : "caf\\u00e9 \\"quoted\\"\\n\\/" , "type":"partial" } ')
put('live_server_frames', 'partial-extra-member', b'{"type":"partial","text":"a","complete":true}')
