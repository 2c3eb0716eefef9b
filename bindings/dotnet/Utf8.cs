using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Kestrix
{
    // Texts to and from the library, as NUL-terminated UTF-8.
    internal static class Utf8
    {
        // Throws on a lone surrogate instead of writing U+FFFD: a text is refused, never mangled.
        private static readonly UTF8Encoding Strict = new UTF8Encoding(false, true);

        internal static byte[] Bytes(string text)
        {
            if (text == null) throw new ArgumentNullException(nameof(text));
            if (text.IndexOf('\0') >= 0) throw new ArgumentException("a text with a NUL character cannot cross to the library", nameof(text));
            byte[] bytes;
            try
            {
                bytes = new byte[Strict.GetByteCount(text) + 1];
                Strict.GetBytes(text, 0, text.Length, bytes, 0);
            }
            catch (EncoderFallbackException e)
            {
                throw new ArgumentException("the text is not valid Unicode (a lone surrogate)", nameof(text), e);
            }
            return bytes;
        }

        internal static byte[] BytesOrNull(string text)
        {
            return text == null ? null : Bytes(text);
        }

        internal static string String(IntPtr p)
        {
            if (p == IntPtr.Zero) return "";
            int n = 0;
            while (Marshal.ReadByte(p, n) != 0) n++;
            if (n == 0) return "";
            var bytes = new byte[n];
            Marshal.Copy(p, bytes, 0, n);
            return Encoding.UTF8.GetString(bytes);
        }
    }
}
