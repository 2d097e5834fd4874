import sys

def main(count, passes):
    v = [0.0] * count
    for _ in range(passes):
        for i in range(count):
            v[i] += i + 1
    mid = (count + 1) // 2
    print(v[0], v[mid - 1], v[count - 1], sum(v))

main(int(sys.argv[1]), int(sys.argv[2]))
