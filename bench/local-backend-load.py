#!/usr/bin/env python3
"""The local backend under the loads a hostile process of the desktop can put on it.

Usage: bench/local-backend-load.py [BACKEND] [--rounds N]
BACKEND is a built quorvik-local-backend (default: build/default/tools/local-backend/,
else build/asan/). It is started on a free port over a fresh data folder, and:

  1. its resident memory at rest, and with 8 unauthenticated transcription bodies of
     64 MiB held open one byte short;
  2. its resident memory after 12 live sessions opened at once (each started, fed a
     second of audio, finalized) and closed;
  3. under a 128-descriptor limit, with 200 idle connections and 400 slow ones (a head
     begun, a header line every 5 s) held, the time a normal request takes: the page
     at / and a signed-in GET /auth/v1/user, N rounds each (default 20), as min,
     median and max in milliseconds.

Everything stays on 127.0.0.1. Under AddressSanitizer the quarantine of freed blocks
is kept small, so that what is measured is the backend's own memory.
"""
import base64
import hashlib
import json
import os
import re
import resource
import secrets
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

MIB = 1 << 20


def default_backend():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for preset in ('default', 'asan'):
        path = os.path.join(root, 'build', preset, 'tools', 'local-backend', 'quorvik-local-backend')
        if os.access(path, os.X_OK):
            return path
    sys.exit('no built quorvik-local-backend; give its path')


class Backend:
    def __init__(self, program, descriptor_limit=None):
        self.data = tempfile.TemporaryDirectory()
        env = dict(os.environ)
        env['ASAN_OPTIONS'] = env.get('ASAN_OPTIONS', 'detect_leaks=0') + \
            ':quarantine_size_mb=1:thread_local_quarantine_size_kb=64'

        def limit():
            if descriptor_limit:
                resource.setrlimit(resource.RLIMIT_NOFILE, (descriptor_limit, descriptor_limit))
        self.process = subprocess.Popen([program, '--data-dir', os.path.join(self.data.name, 'b'), '--port', '0'],
                                        stdout=subprocess.PIPE, env=env, preexec_fn=limit)
        line = self.process.stdout.readline().decode().strip()
        if not line.startswith('QUORVIK_BACKEND_URL='):
            sys.exit('the backend did not start: ' + line)
        self.port = int(line.rsplit(':', 1)[1])

    def resident_mib(self):
        with open(f'/proc/{self.process.pid}/status') as status:
            for line in status:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1]) / 1024
        return -1

    def settle(self, timeout=60):
        """Waits until the resident size stops moving (the first decoder loads at start)."""
        last, end = -1, time.time() + timeout
        while time.time() < end:
            now = self.resident_mib()
            if abs(now - last) < 1:
                return now
            last = now
            time.sleep(1)
        return last

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.data.cleanup()


def host(port):
    return f'127.0.0.1:{port}'


def request(port, method, path, body=b'', headers=None, timeout=60):
    with socket.create_connection(('127.0.0.1', port), timeout=timeout) as s:
        head = f'{method} {path} HTTP/1.1\r\nHost: {host(port)}\r\nConnection: close\r\n'
        for name, value in (headers or {}).items():
            head += f'{name}: {value}\r\n'
        head += f'Content-Length: {len(body)}\r\n\r\n'
        s.sendall(head.encode() + body)
        answer = b''
        while chunk := s.recv(65536):
            answer += chunk
    if not answer.startswith(b'HTTP/1.1 '):
        raise ConnectionError('no answer')
    status = int(answer.split(b' ', 2)[1])
    head, _, body = answer.partition(b'\r\n\r\n')
    return status, head.decode('latin-1'), body


def sign_in(port):
    verifier = secrets.token_urlsafe(48)
    challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b'=').decode()
    redirect = 'http://127.0.0.1:45821/oauth/callback'
    query = urllib.parse.urlencode({'response_type': 'code', 'client_id': 'quorvik-local', 'redirect_uri': redirect,
                                    'state': 's', 'code_challenge': challenge, 'code_challenge_method': 'S256'})
    _, _, page = request(port, 'GET', '/oauth/authorize?' + query)
    request_id = re.search(rb'name="request" value="([^"]+)"', page).group(1).decode()
    form = urllib.parse.urlencode({'request': request_id, 'decision': 'allow'}).encode()
    _, head, _ = request(port, 'POST', '/oauth/authorize', form, {'Content-Type': 'application/x-www-form-urlencoded'})
    location = re.search(r'Location: (\S+)', head).group(1)
    code = urllib.parse.parse_qs(urllib.parse.urlparse(location).query)['code'][0]
    form = urllib.parse.urlencode({'client_id': 'quorvik-local', 'code': code, 'code_verifier': verifier,
                                   'grant_type': 'authorization_code', 'redirect_uri': redirect}).encode()
    _, _, body = request(port, 'POST', '/auth/v1/oauth/token', form,
                         {'Content-Type': 'application/x-www-form-urlencoded'})
    return json.loads(body)['access_token']


# --- a WebSocket client of the few frames the live socket speaks ---

class LiveSocket:
    def __init__(self, port, token):
        self.s = socket.create_connection(('127.0.0.1', port), timeout=300)
        key = base64.b64encode(os.urandom(16)).decode()
        self.s.sendall((f'GET /transcribe-stream HTTP/1.1\r\nHost: {host(port)}\r\nUpgrade: websocket\r\n'
                        f'Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n'
                        f'Authorization: Bearer {token}\r\n\r\n').encode())
        answer = b''
        while b'\r\n\r\n' not in answer:
            answer += self.s.recv(4096)
        self.upgraded = answer.startswith(b'HTTP/1.1 101')
        self.pending = answer.partition(b'\r\n\r\n')[2]

    def send(self, opcode, payload):
        mask = os.urandom(4)
        header = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack('!H', n)
        else:
            header += bytes([0x80 | 127]) + struct.pack('!Q', n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.s.sendall(header + mask + masked)

    def text(self, obj):
        self.send(0x1, json.dumps(obj).encode())

    def _read(self, n):
        while len(self.pending) < n:
            chunk = self.s.recv(65536)
            if not chunk:
                raise EOFError
            self.pending += chunk
        out, self.pending = self.pending[:n], self.pending[n:]
        return out

    def frame(self):
        first, second = self._read(2)
        n = second & 0x7f
        if n == 126:
            n = struct.unpack('!H', self._read(2))[0]
        elif n == 127:
            n = struct.unpack('!Q', self._read(8))[0]
        payload = self._read(n)
        return first & 0x0f, payload

    def next_type(self):
        while True:
            opcode, payload = self.frame()
            if opcode == 0x8:
                return 'closed'
            if opcode == 0x1:
                return json.loads(payload).get('type')

    def close(self):
        try:
            self.send(0x8, struct.pack('!H', 1000))
        except OSError:
            pass
        self.s.close()


def live_session(port, token, audio, results):
    try:
        live = LiveSocket(port, token)
        if not live.upgraded:
            results.append('refused')
            return
        live.text({'type': 'start', 'encoding': 'linear16', 'sample_rate': 16000, 'channels': 1, 'cleanup': False})
        first = live.next_type()
        if first == 'ready':
            for at in range(0, len(audio), 3200):
                live.send(0x2, audio[at:at + 3200])
            live.text({'type': 'finalize', 'expected_audio_bytes': len(audio)})
            while live.next_type() not in ('final', 'error', 'closed'):
                pass
        results.append(first)
        live.close()
    except (OSError, EOFError) as error:
        results.append(f'failed: {error}')


def memory_loads(program):
    backend = Backend(program)
    try:
        rest = backend.settle()
        head = (f'POST /functions/v1/transcribe HTTP/1.1\r\nHost: {host(backend.port)}\r\n'
                f'Content-Type: multipart/form-data; boundary=b\r\nContent-Length: {64 * MIB}\r\n\r\n').encode()
        piece = b'x' * MIB
        held = []
        for _ in range(8):
            s = socket.create_connection(('127.0.0.1', backend.port), timeout=60)
            s.sendall(head)
            for _ in range(63):
                s.sendall(piece)
            s.sendall(piece[:-1])
            held.append(s)
        time.sleep(2)  # what the backend has read by now is what it holds
        bodies = backend.resident_mib()
        for s in held:
            s.close()
        print(f'bodies: {rest:.0f} MiB at rest, {bodies:.0f} MiB with 8 unauthenticated 64 MiB bodies held open')

        token = sign_in(backend.port)
        audio = bytes(32000)  # a second of silence: every session still needs a decoder
        results = []
        live_session(backend.port, token, audio, results)
        before = backend.settle()
        threads = [threading.Thread(target=live_session, args=(backend.port, token, audio, results))
                   for _ in range(12)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        after = backend.settle()
        kinds = {k: results[1:].count(k) for k in set(results[1:])}
        print(f'live: {before:.0f} MiB after one session, {after:.0f} MiB after 12 at once closed ({kinds})')
    finally:
        backend.stop()


def slow_sender(sockets, stop):
    while not stop.wait(5):
        for s in list(sockets):
            try:
                s.send(b'X-Slow: 1\r\n')
            except OSError:
                sockets.remove(s)


def timings(port, token, rounds, situation):
    for label, path, headers in (('GET /', '/', {}),
                                 ('GET /auth/v1/user', '/auth/v1/user', {'Authorization': 'Bearer ' + token})):
        times, failures = [], 0
        for _ in range(rounds):
            start = time.perf_counter()
            try:
                status, _, _ = request(port, 'GET', path, headers=headers, timeout=30)
                if status != 200:
                    failures += 1
            except OSError:
                failures += 1
                continue
            times.append((time.perf_counter() - start) * 1000)
        if times:
            print(f'{situation}: {label}: min {min(times):.1f} ms, median {statistics.median(times):.1f} ms, '
                  f'max {max(times):.1f} ms ({failures} of {rounds} failed)')
        else:
            print(f'{situation}: {label}: no answer in {rounds} tries')


def held_connections(program, rounds):
    backend = Backend(program, descriptor_limit=128)
    try:
        backend.settle()
        token = sign_in(backend.port)
        timings(backend.port, token, rounds, 'alone, NOFILE 128')
        idle, slow = [], []
        for i in range(600):
            try:
                s = socket.create_connection(('127.0.0.1', backend.port), timeout=2)
            except OSError:
                continue
            if i % 3 == 0:
                idle.append(s)
            else:
                s.send(b'GET / HTTP/1.1\r\n')
                slow.append(s)
        stop = threading.Event()
        sender = threading.Thread(target=slow_sender, args=(slow, stop))
        sender.start()
        timings(backend.port, token, rounds, f'{len(idle)} idle and {len(slow)} slow connections opened, NOFILE 128')
        stop.set()
        sender.join()
        for s in idle + slow:
            s.close()
    finally:
        backend.stop()


def main():
    args = sys.argv[1:]
    rounds = 20
    if '--rounds' in args:
        i = args.index('--rounds')
        rounds = int(args[i + 1])
        del args[i:i + 2]
    program = args[0] if args else default_backend()
    print(f'{program} (load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores)')
    memory_loads(program)
    held_connections(program, rounds)


if __name__ == '__main__':
    main()
